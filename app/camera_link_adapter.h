// CCameraLinkAdapter: the main window's view of the camera (ui/camera_link.h) over the camera
// layer. Each call goes straight to the camera, under the camera's own thread rules (the refresh
// by way of the camera worker); the adapter keeps no state of its own.
#ifndef VELTROP_APP_CAMERA_LINK_ADAPTER_H_
#define VELTROP_APP_CAMERA_LINK_ADAPTER_H_

#include <functional>

#include "app/settings_watch.h"
#include "camera/camera.h"
#include "ui/camera_link.h"

namespace veltrop {

class CCameraLinkAdapter : public ui::CameraLink {
 public:
  // `camera` (and `watch`, the listener that tells the outcomes of SET and STEP, when given)
  // must outlive the adapter.
  explicit CCameraLinkAdapter(CCamera& camera, CSettingsWatch* watch = nullptr)
      : camera_(camera), watch_(watch) {}

  CameraState State() const override;
  // On the camera worker, as a follow-up job; the worker must run (CCamera::SignalStart).
  void RefreshAll(std::function<void()> done) override;
  void SetPreviewSink(PreviewSink sink) override;
  // A follow-up job on the camera worker reads the settings.
  void ReadSettings(std::function<void(ui::SettingsSnapshot)> done) override;
  void WatchSettings(SettingWatch watch) override;

 private:
  CCamera& camera_;
  CSettingsWatch* const watch_;
};

}  // namespace veltrop

#endif  // VELTROP_APP_CAMERA_LINK_ADAPTER_H_
