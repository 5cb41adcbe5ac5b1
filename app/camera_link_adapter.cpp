#include "app/camera_link_adapter.h"

#include <utility>

namespace veltrop {

CameraState CCameraLinkAdapter::State() const { return camera_.State(); }

void CCameraLinkAdapter::RefreshAll() { camera_.RefreshAll(); }

void CCameraLinkAdapter::SetPreviewSink(PreviewSink sink) {
  camera_.SetPreviewSink(std::move(sink));
}

}  // namespace veltrop
