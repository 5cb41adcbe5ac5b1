// Live view (--live-view): between commands the camera worker keeps the window's preview fresh
// from the camera's preview.
//
// Each time the camera queue is empty, the camera worker asks NextFrameIn whether a frame is due:
// one is, while the window is shown and the camera has not turned out to have no preview, at
// most kMaxFramesPerSecond a second (counted from the start of one frame to the start of the
// next), and as soon as the camera allows when it is slower. A command always goes first: a
// frame is only taken with an empty queue, so a capture or a download pauses live view for as
// long as it runs, and it resumes after. Frames are not commands: they blink no LED and are not
// told to the camera's observer.
//
// The first frame that the camera refuses (its preview fails, or picture 0 gives no bytes) stops
// live view for good; `stopped` is then called once, on the camera worker.
//
// Threads: SetWindowShown from any thread (the window's); NextFrameIn and TakeFrame on the camera
// worker only. The camera and the callback must outlive the object.
#ifndef VELTROP_ROUTING_LIVE_VIEW_H_
#define VELTROP_ROUTING_LIVE_VIEW_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "camera/camera.h"

namespace veltrop {

class LiveView {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Told the refused frame's answer (CCamera::TakeLivePreview).
  using StoppedFn = std::function<void(int32_t result)>;

  static constexpr int kMaxFramesPerSecond = 15;
  static constexpr std::chrono::microseconds kFrameInterval{1000000 / kMaxFramesPerSecond};

  // The window counts as hidden until SetWindowShown(true). `clock` is for tests.
  LiveView(
      CCamera& camera, StoppedFn stopped,
      Clock clock = [] { return std::chrono::steady_clock::now(); });
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Whether the window is on screen (shown and not minimised); a change wakes the camera worker.
  void SetWindowShown(bool shown);

  // Camera worker: nullopt when no frame is to be taken until something changes (wait for a
  // command); zero when a frame is due now; otherwise how long until the next one is (rounded up
  // to whole milliseconds, so a wait for it never ends early and spins).
  std::optional<std::chrono::milliseconds> NextFrameIn();
  // Camera worker: takes one frame (CCamera::TakeLivePreview); a refused one stops live view.
  void TakeFrame();
  // Camera worker: whether a refused frame has stopped live view.
  bool stopped() const { return stopped_; }

 private:
  CCamera& camera_;
  const StoppedFn stopped_fn_;
  const Clock clock_;
  std::atomic<bool> window_shown_{false};
  bool stopped_ = false;                                             // camera worker only
  std::optional<std::chrono::steady_clock::time_point> last_frame_;  // camera worker only
};

}  // namespace veltrop

#endif  // VELTROP_ROUTING_LIVE_VIEW_H_
