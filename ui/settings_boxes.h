// The main window's thirteen settings boxes: filling them from the command table's choices
// (vocabulary/table.h: which box shows a setting, how it selects, whether it posts, whether
// --edit-settings enables it), selecting their rows, and the reactions to a change of selection.
//
// The boxes are the drop-down boxes built from dialog template 102, found by resource id. They are
// created disabled and stay so; they only show the camera's settings as cached at start-up.
// --edit-settings (EnableSettingsEditing) enables those whose setting a command can change.
//
// Window thread only.
#ifndef VELTROP_UI_SETTINGS_BOXES_H_
#define VELTROP_UI_SETTINGS_BOXES_H_

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "camera/camera_state.h"

class QComboBox;
class QWidget;

namespace veltrop::ui {

// Posts one command string to the camera's queue.
using PostCommandFn = std::function<void(std::string)>;

// What the filling reads: the camera layer's cached settings and port, and the receiver's port.
struct SettingsValues {
  int32_t camera_port = 0;          // port code the camera library answered
  int32_t receiver_port_found = 0;  // 1..4 for COM1..COM4, 0 for none
  int32_t iso = 0;
  int32_t beep_mode = 0;
  int32_t light_source = 0;
  int32_t flash_mode = 0;  // bits 0-1 the flash, bits 2-3 the slow setting
  int32_t colour_mode = 0;
  int32_t resolution = 0;
  int32_t focus = 0;
  int32_t sharpness = 0;
  int32_t audio = 0;
  // --readable-values: a box whose value is negative (the cache keeps a failed read's result)
  // shows no selection instead of the row the code would select.
  bool blank_failed_reads = false;
};

// The camera's cached settings as the boxes take them (ports and the option left at their
// defaults).
SettingsValues SettingsValuesOf(const CameraState& state);

// The value in `values` that the library operation `reads` (a row's `reads`, "Cam_get_focus")
// fills in the camera's cache; nullopt for an operation whose value the window is not given.
std::optional<int32_t> CachedValue(const SettingsValues& values, std::string_view reads);

// Adds a row with `label` and item data `data`: at the end, or, in a box built sorted, at the
// position that keeps the labels in case-insensitive order (after any equal label).
void AddBoxRow(QComboBox& box, const QString& label, int32_t data);

// Selects the first of the positions 0 .. count-2 whose item data equals `value`; failing that,
// the last position (whose data is not compared). An empty box keeps no selection.
void SelectByValue(QComboBox& box, int32_t value);

// Selects position `position`; a position outside 0 .. count-1 leaves the box without a selection.
void SelectByPosition(QComboBox& box, int32_t position);

// Fills the boxes of `dialog` (the camera and receiver ports, then the table's boxes with
// choices, in the table's order) and selects their rows from `values`; the compression box, which
// has no choices, is left empty. Posts nothing.
void FillSettingsBoxes(QWidget& dialog, const SettingsValues& values);

// Gives the boxes the table says post (resolution, beeper, colour, flash, ISO, focus and light
// source) their reaction to a selection the user makes: post the box's keyword, a space and the
// selected row's item data ("CMODE 2"). Setting a selection from the program never posts.
void ConnectSettingsReactions(QWidget& dialog, PostCommandFn post);

// --edit-settings: enables the boxes the table marks editable (ISO, beeper, light source, flash,
// colour, resolution, focus and audio; the slow, sharpness, compression and port boxes stay
// disabled), with a read-only edit field, so that only rows can be chosen, by mouse or keyboard.
// An editable box that does not post (audio) gets the reaction the others already have from
// ConnectSettingsReactions: choosing a row posts "AUDIO" and its item data. Boxes without an
// accessible name get the table's (their label's). Call once, after ConnectSettingsReactions.
void EnableSettingsEditing(QWidget& dialog, PostCommandFn post);

}  // namespace veltrop::ui

#endif  // VELTROP_UI_SETTINGS_BOXES_H_
