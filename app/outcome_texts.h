// The sentences --show-progress and --verbose tell: a download's steps and each command's
// outcome. Plain functions of what the camera layer reported; any thread.
#ifndef VELTROP_APP_OUTCOME_TEXTS_H_
#define VELTROP_APP_OUTCOME_TEXTS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "camera/camera_observer.h"
#include "vocabulary/camera_settings.h"

namespace veltrop {

// The camera's state right after a command, as far as its outcome mentions it.
struct StateAfterCommand {
  int32_t picture_count = 0;
  int32_t focal_length = 0;
  int32_t color_mode = 0;
  // "TAKE": the first failed count read after the capture (0: none failed).
  int32_t count_result = 0;
  // "SET", "STEP": what the camera's settings channel did (CameraSettings::LastOutcome).
  SettingOutcome setting = {};
};

// What the user is told of a SET or STEP: "f-number f/5.6", or why nothing changed ("f-number:
// the camera offers f/2.8 ... f/16, not f/1.2").
std::string DescribeSetting(const SettingOutcome& outcome);

// What the user is told about one download step; `folder` is the download folder as shown.
std::string DescribeDownload(const DownloadEvent& event, const std::string& folder);

// What the user is told about a command the camera worker ran, with the library's `result`
// (see CameraObserver::OnCommandDone). "" for "FLUSH", whose download tells its own outcome.
std::string DescribeCommand(const std::string& command, std::optional<int32_t> result,
                            const StateAfterCommand& state);

}  // namespace veltrop

#endif  // VELTROP_APP_OUTCOME_TEXTS_H_
