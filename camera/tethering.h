// Tethering (--tether): an idle task of the camera worker that saves each picture as it appears
// on the card.
//
// While it is on, the picture count is read about every `period` (at once after "TAKE" and at the
// first look; less often when one look costs more than 1/cpu_share of the wait in CPU), and each
// picture that was not on the card at the previous count is saved into the download directory
// under the download's rules (Downloader::SavePicture). The card is never erased; the pictures
// on it at the first count are left to "FLUSH". Each picture saved, or given up after
// kAttempts failures, is told to the listeners (OnTethered), and a saved JPEG goes to the
// preview sink. Off by default: it is then never due and calls nothing.
//
// The count is what learns of new pictures: the camera library for real cameras takes in the
// camera's events (a picture added with its own button) inside it, and a library without events
// simply counts one more. A library that can wait for the camera's events (CanWaitForEvents)
// is asked to, kEventWait at a time, after the first count: the count then follows an
// announcement at once, and a command queued meanwhile ends the wait (EndWait). Where
// the camera tells of no new files (-6) or the wait fails, the task counts at its period again
// (after a failure, only until the next look that counts).
//
// Threads: Set while the camera worker does not run; DueIn and Run on the camera worker; EndWait
// on any thread.
#ifndef VELTROP_CAMERA_TETHERING_H_
#define VELTROP_CAMERA_TETHERING_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "camera/camera_calls.h"
#include "camera/camera_listeners.h"
#include "camera/camera_queue.h"
#include "camera/downloader.h"
#include "camera/preview_slot.h"
#include "camera/scheduler.h"
#include "camera/state_cache.h"
#include "platform/mutex.h"

namespace veltrop {

class Tethering : public IdleTask {
 public:
  static constexpr std::chrono::milliseconds kPeriod{500};
  static constexpr int kAttempts = 3;
  // One wait for the camera's events; a command queued meanwhile ends it (EndWait). It ends
  // by the time another idle task is due (live view's next frame), at least kShortestEventWait
  // after it began.
  static constexpr std::chrono::milliseconds kEventWait{1000};
  static constexpr std::chrono::milliseconds kShortestEventWait{10};
  // A look that costs c of CPU waits at least c * kCpuShare before the next one.
  static constexpr int kCpuShare = 200;
  // The CPU time the whole process has used so far (the library's threads too).
  using CpuClock = std::function<std::chrono::microseconds()>;
  static std::chrono::microseconds ProcessCpuTime();

  // All must outlive the task. `clock` gives the time the wait runs from (the scheduler's);
  // `cpu` what a look costs.
  Tethering(CameraCalls& calls, StateCache& cache, Downloader& downloader, const CameraQueue& queue,
            PreviewSlot& preview, CameraListeners& listeners, ClockFn clock = SteadyNow,
            CpuClock cpu = ProcessCpuTime);

  // Ends a wait for the camera's events in progress, if any, so that a command just queued
  // need not wait for it (the camera library's Veltrop_cancel_call, which only ends a wait).
  // Any thread; the camera queue's command hook.
  void EndWait() EXCLUDES(wait_mutex_);
  // How soon the camera worker's other idle tasks are due (CameraScheduler::OthersDueIn): a wait
  // ends by then. Set while the camera worker does not run.
  using OthersDueFn =
      std::function<std::optional<SchedulerClock::duration>(SchedulerClock::time_point)>;
  void SetOthersDue(OthersDueFn others_due) { others_due_ = std::move(others_due); }

  // `period` and `cpu_share` other than the defaults are for tests.
  void Set(bool on, std::chrono::milliseconds period = kPeriod, int cpu_share = kCpuShare);
  bool on() const { return on_; }

  // Due at the first look and after each "TAKE" at once, always while it waits for the camera's
  // events, otherwise the wait after the look before; never while off.
  std::optional<SchedulerClock::duration> DueIn(SchedulerClock::time_point now) override;
  // One look: a wait for the camera's events where it tells of them, and when they announced
  // a picture (or one to retry is due), the count, then the new pictures saved; the next wait
  // runs from the count's end.
  void Run(SchedulerClock::time_point now) override;

 private:
  // What the camera library answers for a camera that tells of no new files.
  static constexpr int32_t kNoEvents = -6;
  // Whether the next look waits for the camera's events rather than counting.
  bool Waiting() const;
  // One count, then the new pictures saved. Returns the CPU time the count took.
  std::chrono::microseconds Step();
  // Saves the new picture `index` (the camera's name `name`) of the count just read; false when
  // it failed this time. Tells the listeners of a picture saved, or failed at its last attempt.
  bool Save(int32_t index, const std::string& name, bool last_attempt);
  // Hands a saved picture's bytes to the preview sink when they are a JPEG of a preview's size.
  void ShowSavedPicture(int folder, const std::string& file);

  CameraCalls& calls_;
  StateCache& cache_;
  Downloader& downloader_;
  const CameraQueue& queue_;
  PreviewSlot& preview_;
  CameraListeners& listeners_;
  const ClockFn clock_;
  const CpuClock cpu_;

  bool on_ = false;
  std::chrono::milliseconds period_ = kPeriod;
  int cpu_share_ = kCpuShare;
  std::chrono::milliseconds wait_{0};  // until the next look: the period, or more
  bool listed_ = false;                // a first listing was made: the pictures already on the card
  bool due_ = true;                    // look at the next turn, whatever the time
  OthersDueFn others_due_;             // when the worker's other idle tasks are due
  platform::Mutex wait_mutex_;
  bool waiting_ GUARDED_BY(wait_mutex_) = false;  // inside a wait for the camera's events
  bool events_ = true;                            // the camera may tell of new files: wait for them
  bool event_failed_ = false;  // the last wait failed: count at the period instead
  int64_t takes_seen_ = 0;     // CameraCalls::TakeCount at the last look
  int32_t count_ = -1;         // the picture count of the last listing
  SchedulerClock::time_point last_count_{};
  std::set<std::string> known_;          // names of the last listing saved or left alone
  std::map<std::string, int> failures_;  // new pictures that failed so far, and how often
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_TETHERING_H_
