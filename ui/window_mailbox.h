// What the workers have asked of the main window and the window has not yet done, kept so that
// a flood of requests costs a bounded amount of memory and of the window's time.
//
// A worker's request is stored here instead of being queued to the window thread one by one:
// at most one blink per LED is pending (a later one only lengthens it), one request to end
// each learn dialog, one refill of the settings boxes, one refresh of the counts, and of the status
// reports only those a newer one does not make moot (a newer progress replaces a pending progress,
// a newer brief a pending brief; results and notices stay, up to kMaxPendingReports, the oldest
// dropped first). Each Post* tells whether the caller must now queue one delivery to the window
// thread; until that delivery takes the mail (Take), further requests queue nothing more.
//
// Threads: Post* from any thread; Take on the window thread.
#ifndef VELTROP_UI_WINDOW_MAILBOX_H_
#define VELTROP_UI_WINDOW_MAILBOX_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/mutex.h"
#include "window_link/main_window_link.h"

namespace veltrop::ui {

class WindowMailbox {
 public:
  static constexpr size_t kMaxPendingReports = 32;
  static constexpr size_t kMaxPendingLearnEnds = 8;

  struct LearnEnd {
    LearnDialogHandle dialog = kNoLearnDialog;
    int result = 0;
  };
  // Everything pending at one moment, in the order the window is to do it.
  struct Mail {
    std::map<int, uint32_t> blinks;  // LED id -> the longest blink asked for
    std::vector<StatusReport> reports;
    std::vector<LearnEnd> learn_ends;  // one per dialog, the newest kMaxPendingLearnEnds
    bool refill_settings = false;
    bool refresh_counts = false;
  };

  // Each returns true when no delivery is scheduled yet: the caller queues one.
  bool PostBlink(int led_id, uint32_t ms) EXCLUDES(mu_);
  bool PostStatus(const StatusReport& report) EXCLUDES(mu_);
  bool PostLearnEnd(LearnDialogHandle dialog, int result) EXCLUDES(mu_);
  bool PostSettingsRefill() EXCLUDES(mu_);
  bool PostCountsRefresh() EXCLUDES(mu_);

  // Takes all that is pending; the next Post* schedules a new delivery.
  Mail Take() EXCLUDES(mu_);

 private:
  bool Schedule() REQUIRES(mu_);

  platform::Mutex mu_;
  Mail mail_ GUARDED_BY(mu_);
  bool scheduled_ GUARDED_BY(mu_) = false;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_WINDOW_MAILBOX_H_
