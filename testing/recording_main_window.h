// A main window stand-in for tests of the workers: records every request, in order, and lets a
// test wait for them. Every member function may be called from any thread.
#ifndef VELTROP_TESTING_RECORDING_MAIN_WINDOW_H_
#define VELTROP_TESTING_RECORDING_MAIN_WINDOW_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/mutex.h"
#include "window_link/main_window_link.h"

namespace veltrop::testkit {

struct BlinkRequest {
  int led_id;
  uint32_t ms;
  bool operator==(const BlinkRequest&) const = default;
};

struct EndDialogRequest {
  LearnDialogHandle dialog;
  int result;
  bool operator==(const EndDialogRequest&) const = default;
};

class RecordingMainWindow : public MainWindowLink {
 public:
  void BlinkLed(int led_id, uint32_t ms) override;
  void EndLearnDialog(LearnDialogHandle dialog, int result) override;

  std::vector<BlinkRequest> blinks() const;
  std::vector<EndDialogRequest> ended_dialogs() const;
  // Wait up to `deadline` until at least `count` requests of that kind were made.
  bool WaitForBlinks(size_t count, std::chrono::milliseconds deadline) const;
  bool WaitForEndedDialogs(size_t count, std::chrono::milliseconds deadline) const;

 private:
  mutable platform::Mutex mutex_;      // guards blinks_ and ended_dialogs_
  mutable platform::CondVar changed_;  // a request was recorded
  std::vector<BlinkRequest> blinks_ GUARDED_BY(mutex_);
  std::vector<EndDialogRequest> ended_dialogs_ GUARDED_BY(mutex_);
};

// Calls `done` until it gives true or `deadline` has passed; returns its last answer.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);

}  // namespace veltrop::testkit

#endif  // VELTROP_TESTING_RECORDING_MAIN_WINDOW_H_
