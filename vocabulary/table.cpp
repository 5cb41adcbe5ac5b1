// The rows of the command and settings table.
#include "vocabulary/table.h"

// The translation tool finds the texts marked so in this file; the window and the outcome texts
// translate them where they show them. Without Qt the mark is the text itself.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, text) text
#endif

namespace veltrop {
namespace {

// A row names only what it has; every other member keeps its default. GCC 12 warns of the
// members a designated initializer leaves out all the same.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using Kind = ArgumentKind;
constexpr std::array<ArgumentKind, kMaxArguments> kNumber = {Kind::kInteger};

constexpr CommandEntry kTable[] = {
    // The commands, in the command tree's order.
    {.command = Command::kTake,
     .keyword = "TAKE",
     .action = Action::kTake,
     .calls = "Cam_take_pic",
     .item = "Take picture"},
    {.command = Command::kZoomIn,
     .keyword = "ZOOMP",
     .action = Action::kZoomIn,
     .calls = "Cam_set_focal_length",
     .item = "Zoom +"},
    {.command = Command::kZoomOut,
     .keyword = "ZOOMM",
     .action = Action::kZoomOut,
     .calls = "Cam_set_focal_length",
     .item = "Zoom -"},
    {.command = Command::kFlush,
     .keyword = "FLUSH",
     .action = Action::kDownload,
     .item = "Flush card"},
    {.command = Command::kLightSource,
     .keyword = "LSRC",
     .arguments = kNumber,
     .action = Action::kCall,
     .calls = "Cam_set_light_source",
     .reads = "Cam_get_light_source",
     .setting = "whitebalance",
     .choices = kLightSourceTable,
     .choice_prefix = "Light source ",
     .box = {.id = 1079,
             .selection = Selection::kByValue,
             .posts = true,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Light source")}},
    {.command = Command::kFlash,
     .keyword = "FLASH",
     .arguments = kNumber,
     .action = Action::kCall,
     .calls = "Cam_set_flash_mode",
     // The whole code, slow bits included, which the setter's own read-back drops.
     .reads = "Cam_get_flash_mode",
     .setting = "flashmode",
     .choices = kFlashTable,
     .choice_prefix = "Flash ",
     .box = {.id = 1076,
             .mask = 3,
             .posts = true,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Flash mode")}},
    {.command = Command::kFocus,
     .keyword = "FOCUS",
     .arguments = kNumber,
     .action = Action::kCall,
     .calls = "Cam_set_focus",
     .reads = "Cam_get_focus",
     .setting = "focusmode",
     .choices = kFocusTable,
     .choice_prefix = "Focus ",
     .box = {.id = 1092,
             .posts = true,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Macro")}},
    {.command = Command::kColourMode,
     .keyword = "CMODE",
     .arguments = kNumber,
     .action = Action::kNextColourMode,
     .calls = "Cam_set_color_mode",
     .reads = "Cam_get_color_mode",
     .setting = "colormode",
     .choices = kColourTable,
     .item = "Change color mode",
     .choice_prefix = " ",
     .box = {.id = 1094,
             .posts = true,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Color mode")},
     .outcome = QT_TRANSLATE_NOOP("OutcomeTexts", "Colour mode: %1")},
    {.command = Command::kResolution,
     .keyword = "RES",
     .arguments = kNumber,
     .action = Action::kCall,
     .calls = "Cam_set_resolution",
     .reads = "Cam_get_resolution",
     .setting = "imagesize",
     .choices = kResolutionTable,
     .item = "Change resolution",
     .box = {.id = 1077,
             .selection = Selection::kByValue,
             .posts = true,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Resolution")},
     // The tree shows the sizes alone.
     .outcome = QT_TRANSLATE_NOOP("OutcomeTexts", "Resolution %1")},
    {.command = Command::kIso,
     .keyword = "ISO",
     .arguments = kNumber,
     .action = Action::kCall,
     .calls = "Cam_set_iso_speed_ratings",
     .reads = "Cam_get_iso_speed_ratings",
     .setting = "iso",
     .choices = kIsoTable,
     .item = "Change ISO",
     .choice_prefix = "ISO ",
     .box = {.id = 1071,
             .posts = true,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "ISO")}},
    {.command = Command::kBeep,
     .keyword = "BEEP",
     .arguments = kNumber,
     .action = Action::kCall,
     .calls = "Cam_set_beep_mode",
     .reads = "Cam_get_beep_mode",
     .setting = "beep",
     .choices = kBeeperTable,
     .choice_prefix = "Beeper ",
     .box = {.id = 1054,
             .posts = true,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Beeper")}},
    {.command = Command::kAudio,
     .keyword = "AUDIO",
     .arguments = kNumber,
     .action = Action::kCall,
     .calls = "Cam_set_audio",
     .reads = "Cam_get_audio",
     .choices = kAudioTable,
     .choice_prefix = "Audio ",
     // The window's own reactions leave the audio box out; --edit-settings gives it one.
     .box = {.id = 1097,
             .editable = true,
             .name = QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Audio")}},

    // The commands the tree has no item for.
    {.command = Command::kZoom,
     .keyword = "ZOOM",
     .arguments = kNumber,
     .action = Action::kZoomTo,
     .calls = "Cam_set_focal_length"},
    {.command = Command::kTakePreview,
     .keyword = "TAKEP",
     .action = Action::kTakePreview,
     .calls = "Cam_take_preview"},
    // The camera's own settings, by name: they read the setting, then set it.
    {.command = Command::kSet,
     .keyword = "SET",
     .arguments = {Kind::kSetting, Kind::kText},
     .required = 2,
     .action = Action::kSetSetting},
    {.command = Command::kStep,
     .keyword = "STEP",
     .arguments = {Kind::kSetting, Kind::kStep},
     .required = 2,
     .action = Action::kStepSetting},

    // The settings no command changes.
    {.reads = "Cam_get_flash_mode",  // its bits 2 and 3
     .choices = kSlowTable,
     .box = {.id = 1093, .shift = 2, .mask = 3}},
    {.reads = "Cam_get_sharpness", .choices = kSharpnessTable, .box = {.id = 1095}},
    // The box stays empty: the camera's codes have no texts.
    {.reads = "Cam_get_compression", .box = {.id = 1096}},
};

}  // namespace

std::span<const CommandEntry> CommandTable() { return kTable; }

}  // namespace veltrop
