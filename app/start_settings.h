// --set NAME=VALUE and --list-settings: the camera's own settings from the command line, once
// the camera has connected and before the window opens.
//
// Start-up thread, before the camera worker starts.
#ifndef VELTROP_APP_START_SETTINGS_H_
#define VELTROP_APP_START_SETTINGS_H_

#include <string>
#include <utility>
#include <vector>

#include "camera/camera_settings.h"

namespace veltrop {

// Checks each of `wanted` (name, value) against what the camera offers, and only when every one
// is offered sets them in order. "" when all were set; otherwise why not, one line per
// problem (DescribeSetting's sentences): a setting that is not offered sets nothing at all, one
// the camera refuses leaves those before it set.
std::string ApplyStartSettings(CameraSettings& settings,
                               const std::vector<std::pair<std::string, std::string>>& wanted);

// Every setting the camera lists, one a line: "NAME=VALUE  [kind: its choices or range]", in the
// camera's order, into `text`. "" when listed; otherwise why not (`text` untouched).
std::string ListStartSettings(CameraSettings& settings, std::string* text);

}  // namespace veltrop

#endif  // VELTROP_APP_START_SETTINGS_H_
