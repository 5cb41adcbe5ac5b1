/*
 * Builds the camera's parts on one library and ties them together with callbacks. The time-lapse,
 * tethering and the bracket become idle tasks of one scheduler, and the interpreter is handed the
 * two that commands start. During a download it can also let queued commands run between pictures,
 * each followed by its follow-up jobs. The callbacks capture `this`, so the object must stay where
 * it was built.
 */
#include "camera/camera.h"

#include <optional>
#include <string>
#include <utility>

#include "vocabulary/command_parser.h"
#include "vocabulary/table.h"

namespace veltrop {

CCamera::CCamera(std::string_view module_name, ClockFn clock)
    : library_(module_name),
      scheduler_(queue_, clock),
      tethering_(calls_, cache_, downloader_, queue_, preview_, listeners_, clock),
      time_lapse_(
          calls_, cache_, listeners_,
          [this] {
            if (!tethering_.on()) return std::string();
            const std::string& folder = downloader_.DownloadDirectory();
            return folder.empty() ? std::string(".") : folder;
          },
          clock) {
  // Tethering and the time-lapse are idle tasks from the start, never due until switched on.
  scheduler_.Add(time_lapse_);
  scheduler_.Add(tethering_);
  scheduler_.Add(bracket_);
  interpreter_.SetTimeLapse(&time_lapse_);
  interpreter_.SetBracket(&bracket_);
  // A command queued while tethering waits for the camera's events does not wait for it.
  queue_.SetCommandHook([this] { tethering_.EndWait(); });
  tethering_.SetOthersDue(
      [this](SchedulerClock::time_point now) { return scheduler_.OthersDueIn(tethering_, now); });
}

void CCamera::SetCommandsBetweenPictures(bool on) {
  if (!on) {
    downloader_.SetBetweenPictures({});
    return;
  }
  downloader_.SetBetweenPictures([this] {
    // Judged by the parsed action, not the text. A command that does not parse is no download, so
    // it is taken and left to the interpreter.
    const auto is_download = [](const std::string& command) {
      const ParsedCommand parsed = ReadCommand(command);
      return parsed.entry != nullptr && parsed.entry->action == Action::kDownload;
    };
    while (!queue_.StopSignalled()) {
      std::optional<std::string> command = queue_.TakeCommandUnless(is_download);
      if (!command) return;
      interpreter_.Execute(std::move(*command));
      while (std::optional<CameraQueue::Job> job = queue_.TakeFollowUp()) (*job)();
    }
  });
}

}  // namespace veltrop
