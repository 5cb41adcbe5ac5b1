/*
 * Paces preview frames: Run records each frame's start and any refusal, and DueIn derives the wait
 * from them.
 */
#include "routing/live_view.h"

#include <utility>

namespace veltrop {

LiveView::LiveView(CameraCalls& calls, CameraQueue& queue, StoppedFn stopped)
    : calls_(calls), queue_(queue), stopped_fn_(std::move(stopped)) {}

void LiveView::SetWindowShown(bool shown) {
  // Repeating the current value wakes nobody.
  if (window_shown_.exchange(shown) != shown) queue_.WakeWorker();
}

std::optional<SchedulerClock::duration> LiveView::DueIn(SchedulerClock::time_point now) {
  if (stopped_ || !window_shown_.load()) return std::nullopt;
  if (!last_frame_) return SchedulerClock::duration::zero();
  // 30 ms after a start, 66666 us leaves 36666 us.
  return *last_frame_ + kFrameInterval - now;
}

void LiveView::Run(SchedulerClock::time_point now) {
  if (stopped_) return;
  last_frame_ = now;
  const int32_t result = calls_.TakeLivePreview();
  if (result == 0) return;
  // Set first, so the callback already sees stopped() true.
  stopped_ = true;
  if (stopped_fn_) stopped_fn_(result);
}

}  // namespace veltrop
