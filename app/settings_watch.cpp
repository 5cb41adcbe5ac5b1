/*
 * Filters finished commands down to SET and STEP and hands the latest outcome to one replaceable
 * callback.
 */
#include "app/settings_watch.h"

#include <utility>

#include "vocabulary/command_parser.h"

namespace veltrop {

void CSettingsWatch::Set(Watch watch) {
  platform::MutexLock lock(lock_);
  watch_ = std::move(watch);
}

void CSettingsWatch::OnCommandDone(const std::string& command, std::optional<int32_t>) {
  const ParsedCommand parsed = ReadCommand(command);
  if (parsed.entry == nullptr || (parsed.entry->action != Action::kSetSetting &&
                                  parsed.entry->action != Action::kStepSetting)) {
    return;
  }
  // Held through the call below, so a watch that waits for a thread blocked in Set would never
  // return.
  platform::MutexLock lock(lock_);
  if (watch_) watch_(camera_.settings().LastOutcome());
}

}  // namespace veltrop
