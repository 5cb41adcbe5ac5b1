// Resource ids of the main window's controls (dialog template 102) that the program refers to.
#ifndef VELTROP_UI_CONTROL_IDS_H_
#define VELTROP_UI_CONTROL_IDS_H_

#include "window_link/main_window_link.h"

namespace veltrop::ui {

// Buttons and the check box.
inline constexpr int kExitButtonId = 1;
inline constexpr int kProgCheckId = 1014;
inline constexpr int kTakePicButtonId = 1064;
inline constexpr int kTakePreviewButtonId = 1065;
inline constexpr int kDownloadButtonId = 1074;

// The command tree.
inline constexpr int kCommandTreeId = 1010;

// Text fields.
inline constexpr int kIdFieldId = 1023;
inline constexpr int kFramesTakenFieldId = 1025;
inline constexpr int kFramesLeftFieldId = 1026;
inline constexpr int kBatteryFieldId = 1030;
inline constexpr int kVersionFieldId = 1048;     // beside "Type:"
inline constexpr int kCameraTypeFieldId = 1049;  // beside "Ver:"
inline constexpr int kSerialFieldId = 1050;
inline constexpr int kMemoryLeftFieldId = 1051;
inline constexpr int kMakerFieldId = 1052;
inline constexpr int kDirectoryFieldId = 1068;
inline constexpr int kFocalLengthFieldId = 1083;
inline constexpr int kDigitalZoomFieldId = 1084;

// Settings boxes.
inline constexpr int kCameraPortBoxId = 1018;
inline constexpr int kReceiverPortBoxId = 1019;
inline constexpr int kBeeperBoxId = 1054;
inline constexpr int kIsoBoxId = 1071;
inline constexpr int kFlashBoxId = 1076;
inline constexpr int kResolutionBoxId = 1077;
inline constexpr int kLightSourceBoxId = 1079;
inline constexpr int kFocusBoxId = 1092;
inline constexpr int kSlowBoxId = 1093;
inline constexpr int kColourBoxId = 1094;
inline constexpr int kSharpnessBoxId = 1095;
inline constexpr int kCompressionBoxId = 1096;
inline constexpr int kAudioBoxId = 1097;

// LEDs.
// 1039 (kReceiverLedId) and 1042 (kCameraLedId), which the workers blink, are named beside the
// interface the workers use.
inline constexpr int kIdleLedId = 1047;  // never blinks
inline constexpr int kDownloadLedId = 1075;
inline constexpr int kTakePicLedId = 1082;

}  // namespace veltrop::ui

#endif  // VELTROP_UI_CONTROL_IDS_H_
