// CSettingsWatch: tells whoever watches (the window's settings panel) the outcome of each SET and
// STEP as the camera took it, from the camera's settings part (CameraSettings::LastOutcome).
//
// One of the camera's listeners: its notifications come on the camera worker, inside Execute; it
// calls the library never, and the watch must only hand the outcome on. Set from any thread.
#ifndef VELTROP_APP_SETTINGS_WATCH_H_
#define VELTROP_APP_SETTINGS_WATCH_H_

#include <functional>
#include <optional>
#include <string>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "platform/mutex.h"

namespace veltrop {

class CSettingsWatch : public CameraObserver {
 public:
  using Watch = std::function<void(const SettingOutcome&)>;

  // `camera` must outlive the watch.
  explicit CSettingsWatch(CCamera& camera) : camera_(camera) {}

  // From now on `watch` is told (null: nobody); once Set returns, the previous one is not running.
  void Set(Watch watch) EXCLUDES(lock_);

  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override
      EXCLUDES(lock_);
  void OnDownload(const DownloadEvent& /*event*/) override {}

 private:
  CCamera& camera_;
  platform::Mutex lock_;  // held while the watch runs, so that Set waits for it
  Watch watch_ GUARDED_BY(lock_);
};

}  // namespace veltrop

#endif  // VELTROP_APP_SETTINGS_WATCH_H_
