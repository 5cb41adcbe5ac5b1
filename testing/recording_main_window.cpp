#include "testing/recording_main_window.h"

#include <thread>

namespace veltrop::testkit {

void RecordingMainWindow::BlinkLed(int led_id, uint32_t ms) {
  std::lock_guard lock(mutex_);
  blinks_.push_back({led_id, ms});
  changed_.notify_all();
}

void RecordingMainWindow::EndLearnDialog(LearnDialogHandle dialog, int result) {
  std::lock_guard lock(mutex_);
  ended_dialogs_.push_back({dialog, result});
  changed_.notify_all();
}

std::vector<BlinkRequest> RecordingMainWindow::blinks() const {
  std::lock_guard lock(mutex_);
  return blinks_;
}

std::vector<EndDialogRequest> RecordingMainWindow::ended_dialogs() const {
  std::lock_guard lock(mutex_);
  return ended_dialogs_;
}

bool RecordingMainWindow::WaitForBlinks(size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] { return blinks_.size() >= count; });
}

bool RecordingMainWindow::WaitForEndedDialogs(size_t count,
                                              std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] { return ended_dialogs_.size() >= count; });
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace veltrop::testkit
