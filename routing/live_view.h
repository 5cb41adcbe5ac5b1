// Live view (--live-view): an idle task of the camera worker (camera/scheduler.h) that keeps the
// window's preview fresh from the camera's preview between commands.
//
// A frame is due while the window is shown and the camera has not turned out to have no
// preview, at most kMaxFramesPerSecond a second (counted from the start of one frame to the start
// of the next), and as soon as the camera allows when it is slower. A command always goes first:
// the scheduler runs a frame only with an empty queue, so a capture or a download pauses live
// view for as long as it runs, and it resumes after. Frames are not commands: they blink no LED
// and are not told to the camera's listeners.
//
// The first frame that the camera refuses (its preview fails, or picture 0 gives no bytes) stops
// live view for good; `stopped` is then called once, on the camera worker.
//
// Threads: SetWindowShown from any thread (the window's); DueIn and Run on the camera worker
// only. The calls, the queue and the callback must outlive the object; add it to the camera's
// scheduler while the camera worker does not run, and remove it before it goes.
#ifndef VELTROP_ROUTING_LIVE_VIEW_H_
#define VELTROP_ROUTING_LIVE_VIEW_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "camera/camera_calls.h"
#include "camera/camera_queue.h"
#include "camera/scheduler.h"

namespace veltrop {

class LiveView : public IdleTask {
 public:
  // Told the refused frame's answer (CameraCalls::TakeLivePreview).
  using StoppedFn = std::function<void(int32_t result)>;

  static constexpr int kMaxFramesPerSecond = 15;
  static constexpr std::chrono::microseconds kFrameInterval{1000000 / kMaxFramesPerSecond};

  // The window counts as hidden until SetWindowShown(true). `queue` is woken when it changes.
  LiveView(CameraCalls& calls, CameraQueue& queue, StoppedFn stopped);
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Whether the window is on screen (shown and not minimised); a change wakes the camera worker.
  void SetWindowShown(bool shown);

  // nullopt when no frame is to be taken until something changes; zero or less when a frame is
  // due; otherwise how long until the next one is.
  std::optional<SchedulerClock::duration> DueIn(SchedulerClock::time_point now) override;
  // Takes one frame (CameraCalls::TakeLivePreview), started at `now`; a refused one stops live
  // view.
  void Run(SchedulerClock::time_point now) override;
  // Camera worker: whether a refused frame has stopped live view.
  bool stopped() const { return stopped_; }

 private:
  CameraCalls& calls_;
  CameraQueue& queue_;
  const StoppedFn stopped_fn_;
  std::atomic<bool> window_shown_{false};
  bool stopped_ = false;                                  // camera worker only
  std::optional<SchedulerClock::time_point> last_frame_;  // camera worker only
};

}  // namespace veltrop

#endif  // VELTROP_ROUTING_LIVE_VIEW_H_
