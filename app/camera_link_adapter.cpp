#include "app/camera_link_adapter.h"

#include <utility>

namespace veltrop {

CameraState CCameraLinkAdapter::State() const { return camera_.State(); }

void CCameraLinkAdapter::RefreshAll(std::function<void()> done) {
  // A follow-up job runs before any command the worker takes next: the reads come first, and
  // the window does not wait for them (a card of 100,000 pictures takes minutes to count).
  camera_.queue().PushFollowUp([this, done = std::move(done)] {
    camera_.RefreshAll();
    done();
  });
}

void CCameraLinkAdapter::SetPreviewSink(PreviewSink sink) {
  camera_.SetPreviewSink(std::move(sink));
}

}  // namespace veltrop
