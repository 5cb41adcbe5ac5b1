// CCameraLinkAdapter: the main window's view of the camera (ui/camera_link.h) over the camera
// layer. Each call goes straight to the camera, under the camera's own thread rules; the adapter
// keeps no state of its own.
#ifndef VELTROP_APP_CAMERA_LINK_ADAPTER_H_
#define VELTROP_APP_CAMERA_LINK_ADAPTER_H_

#include "camera/camera.h"
#include "ui/camera_link.h"

namespace veltrop {

class CCameraLinkAdapter : public ui::CameraLink {
 public:
  // `camera` must outlive the adapter.
  explicit CCameraLinkAdapter(CCamera& camera) : camera_(camera) {}

  CameraState State() const override;
  void RefreshAll() override;
  void SetPreviewSink(PreviewSink sink) override;

 private:
  CCamera& camera_;
};

}  // namespace veltrop

#endif  // VELTROP_APP_CAMERA_LINK_ADAPTER_H_
