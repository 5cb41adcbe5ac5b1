/*
 * Appends each request to a list under one mutex and wakes waiting threads, so that a test can
 * block until enough requests have come. The getters return copies taken under that mutex.
 * WaitUntil stands apart and polls, for conditions that signal nothing.
 */
#include "testing/recording_main_window.h"

#include <thread>

namespace veltrop::testkit {

void RecordingMainWindow::BlinkLed(int led_id, uint32_t ms) {
  platform::MutexLock lock(mutex_);
  blinks_.push_back({led_id, ms});
  changed_.NotifyAll();
}

void RecordingMainWindow::EndLearnDialog(LearnDialogHandle dialog, int result) {
  platform::MutexLock lock(mutex_);
  ended_dialogs_.push_back({dialog, result});
  changed_.NotifyAll();
}

std::vector<BlinkRequest> RecordingMainWindow::blinks() const {
  platform::MutexLock lock(mutex_);
  return blinks_;
}

std::vector<EndDialogRequest> RecordingMainWindow::ended_dialogs() const {
  platform::MutexLock lock(mutex_);
  return ended_dialogs_;
}

bool RecordingMainWindow::WaitForBlinks(size_t count, std::chrono::milliseconds deadline) const {
  platform::MutexLock lock(mutex_);
  const auto end = std::chrono::steady_clock::now() + deadline;
  // Tests the count again after each wake-up, since a request of the other kind signals changed_
  // too.
  while (blinks_.size() < count && changed_.WaitUntil(mutex_, end)) {
  }
  return blinks_.size() >= count;
}

bool RecordingMainWindow::WaitForEndedDialogs(size_t count,
                                              std::chrono::milliseconds deadline) const {
  platform::MutexLock lock(mutex_);
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (ended_dialogs_.size() < count && changed_.WaitUntil(mutex_, end)) {
  }
  return ended_dialogs_.size() >= count;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    // Asks once more after the deadline, so a condition that came true during the last sleep still
    // counts. A deadline of 0 asks at most twice, without sleeping.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace veltrop::testkit
