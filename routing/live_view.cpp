/*
 * Paces preview frames between commands: the camera worker asks NextFrameIn, calls TakeFrame at
 * zero, and one refused frame ends both for good.
 */
#include "routing/live_view.h"

#include <utility>

namespace veltrop {

LiveView::LiveView(CCamera& camera, StoppedFn stopped, Clock clock)
    : camera_(camera), stopped_fn_(std::move(stopped)), clock_(std::move(clock)) {}

void LiveView::SetWindowShown(bool shown) {
  if (window_shown_.exchange(shown) != shown) camera_.WakeWorker();
}

std::optional<std::chrono::milliseconds> LiveView::NextFrameIn() {
  if (stopped_ || !window_shown_.load()) return std::nullopt;
  if (!last_frame_) return std::chrono::milliseconds(0);
  const auto left = *last_frame_ + kFrameInterval - clock_();
  if (left <= decltype(left)::zero()) return std::chrono::milliseconds(0);
  // Right after a frame's start, 66,666 us are left, which becomes 67 ms.
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

void LiveView::TakeFrame() {
  if (stopped_) return;
  // Stamped before the preview is taken, so a slow camera's own time counts towards the interval.
  last_frame_ = clock_();
  const int32_t result = camera_.TakeLivePreview();
  if (result == 0) return;
  stopped_ = true;
  if (stopped_fn_) stopped_fn_(result);
}

}  // namespace veltrop
