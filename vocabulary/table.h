// The one table of the camera's commands and settings: a row for each command and for each
// setting the window shows. A row says how the command is spelt and what may follow it, which
// library operations carry it out and read it back, its choices and their texts, the tree's
// items for it, the settings box that shows it and how that box selects, and what its outcome
// says. The interpreter, the read-back after a change, the settings boxes, the outcome texts, the
// key file, the command tree and the camera buttons all read their part of it here, so adding a
// setting is adding a row (and, for a box, the box's place in the window's dialog template).
//
// The commands stay text on the queues and in the key file; the parser (command_parser.h) reads
// a text into a row and its arguments.
//
// Constant data: any thread.
#ifndef VELTROP_VOCABULARY_TABLE_H_
#define VELTROP_VOCABULARY_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vocabulary/settings_tables.h"

namespace veltrop {

// The commands by name, for the code that posts or looks up one of them (the buttons post
// CommandLine(Command::kTake)).
enum class Command {
  kTake,         // take a picture
  kZoomIn,       // focal length up by the zoom step
  kZoomOut,      // focal length down by the zoom step
  kFlush,        // download every picture, then clear the card
  kLightSource,  // <code>: light source
  kFlash,        // <code>: flash mode
  kFocus,        // <code>: focus
  kColourMode,   // one step through the colour modes, whatever number follows
  kResolution,   // <code>: resolution
  kIso,          // <code>: ISO speed
  kBeep,         // <code>: beeper
  kAudio,        // <code>: audio
  kZoom,         // <focal length>: zoom to it
  kTakePreview,  // take a preview picture
  kSet,          // <setting> <value>: one of the camera's own settings to one of its values
  kStep,         // <setting> <+N|-N>: N places along that setting's choices, or N steps
  kInterval,     // <seconds> [<count>]: a time-lapse; 0 seconds ends it
  kBracket,      // <count> <step>: pictures at exposure steps around the current one
  kNone,         // a setting no command changes
};

// What one argument after the keyword is. Every command's arguments are a sequence of these.
enum class ArgumentKind : uint8_t {
  kNone,     // no argument (ends a row's list)
  kInteger,  // a whole number, "12", "-5"; the camera reads any word by its lenient rule
  kDecimal,  // a number with an optional fraction, "1.5", "-0.25", "2"
  kStep,     // a signed whole number, the sign required: "+1", "-2"
  kSetting,  // a setting's name: one word, "f-number"
  kText,     // the rest of the line, byte for byte (spaces, UTF-8): always the last argument
};
inline constexpr size_t kMaxArguments = 2;

// What the camera does for a command (camera/interpreter.cpp), and with it what its outcome
// tells (app/outcome_texts.cpp).
enum class Action : uint8_t {
  kNone,         // no command: a setting the window only shows
  kCall,         // calls the row's `calls` operation with the number
  kZoomTo,       // the focal length := the number, within the zoom limits
  kZoomIn,       // the focal length up by the zoom step, at most the top limit
  kZoomOut,      // down by the zoom step, at least the bottom limit
  kTake,         // takes a picture and counts it
  kTakePreview,  // takes a preview and hands its picture on
  kDownload,     // saves every picture, then clears the card; the download tells its own outcome
  // The colour mode + 1, or the first choice's value past the largest; whatever number follows.
  kNextColourMode,
  // Through the camera library's settings channel (camera/camera_settings.h), only what the
  // camera offers: the setting to the value; the setting N places along, stopping at the ends.
  kSetSetting,
  kStepSetting,
  kInterval,  // starts or ends the time-lapse task; it tells its own outcome
  kBracket,   // starts the bracketing task; it tells its own outcome
};

// How a box picks its row from the setting's value.
enum class Selection : uint8_t {
  kByPosition,  // the value is the row's position; outside the rows: no selection
  kByValue,     // the first row whose value equals it; none equal: the last row
};

// Where the window shows a setting: a drop-down box of the main window.
struct BoxPlace {
  int id = 0;  // the box's resource id in dialog template 102 (ui/control_ids.h); 0: no box
  Selection selection = Selection::kByPosition;
  // The box selects with (the cached value >> shift) & mask.
  int shift = 0;
  int32_t mask = -1;
  // Choosing a row posts the row's command with the chosen value ("CMODE 2"), whether or not
  // the box is enabled (the window's own reaction).
  bool posts = false;
  // --edit-settings enables the box; it then posts whether or not `posts` says so.
  bool editable = false;
  // The box's accessible name once enabled, when the template gives it none; translated in the
  // scope "veltrop::ui::SettingsBoxes".
  const char* name = nullptr;
};

struct CommandEntry {
  Command command = Command::kNone;
  // The command's word ("FLASH"), compared byte for byte; "" for a setting no command changes.
  std::string_view keyword;
  // What may follow the keyword, in order, and how many must. A missing whole number reads 0.
  std::array<ArgumentKind, kMaxArguments> arguments{};
  size_t required = 0;
  Action action = Action::kNone;
  // The library operation the command calls (its exported name, camera/operations.h); "" when
  // it calls several (the download).
  std::string_view calls;
  // The library operation that reads the setting into the camera's cache: the read-back after
  // the command changed it (--edit-settings) and the value the box shows. "": none.
  std::string_view reads;
  // The camera's own setting of the same thing, by the settings channel's name (libgphoto2's
  // widget name, "iso"): after a SET or STEP of it the setting is read back as after this row's
  // command. "": none.
  std::string_view setting;
  // The setting's choices, value and label (settings_tables.h); null: none.
  const SettingsRow* choices = nullptr;
  // The tree's item for the keyword alone ("Take picture"); "": none.
  std::string_view item;
  // A command with choices has a tree item "<keyword> <value>" for each, reading
  // `choice_prefix` and the choice's label.
  std::string_view choice_prefix;
  BoxPlace box;
  // The outcome's sentence around the tree's label of the command, "%1" the label (translated in
  // the scope "OutcomeTexts"); null: the label alone. For kNextColourMode, around the new mode's
  // label.
  const char* outcome = nullptr;
};

// Every row: the commands in the order the command tree lists them, the commands the tree lacks
// next, then the settings no command changes.
std::span<const CommandEntry> CommandTable();

// The choices of `entry` (its table's rows before the end row); none without a table.
inline std::span<const SettingsRow> ChoicesOf(const CommandEntry& entry) {
  if (entry.choices == nullptr) return {};
  return TableRows(entry.choices);
}

// How many arguments `entry` takes at most.
constexpr size_t ArgumentCount(const CommandEntry& entry) {
  size_t n = 0;
  while (n < kMaxArguments && entry.arguments[n] != ArgumentKind::kNone) ++n;
  return n;
}

}  // namespace veltrop

#endif  // VELTROP_VOCABULARY_TABLE_H_
