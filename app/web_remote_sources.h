// What the web remote shows of the camera's own settings and of the time-lapse, kept up to date
// from the camera's side so that the server reads them without waiting for the camera.
//
// Threads: Settings and TimeLapse on any thread (the server's); Refresh, the listener calls and
// the jobs they queue on the camera worker. Add each to the camera's listeners before the
// workers start, remove it after.
#ifndef VELTROP_APP_WEB_REMOTE_SOURCES_H_
#define VELTROP_APP_WEB_REMOTE_SOURCES_H_

#include <string>
#include <vector>

#include "camera/camera.h"
#include "platform/mutex.h"
#include "web/remote_state.h"

namespace veltrop {

// The settings the camera library lists through its settings channel, each with its choices
// ("SET <name> <choice>" each). Read in full once at start (Refresh) and again after each
// command that may change a setting (SET, STEP and the settings of the 45 operations, which the
// camera may mirror); a library without the channel gives none.
class CCameraSettingsCache : public web::SettingsSource, public CameraObserver {
 public:
  // `camera` must outlive the cache.
  explicit CCameraSettingsCache(CCamera& camera) : camera_(camera) {}

  // Queues a full read on the camera worker. Any thread.
  void Refresh();

  std::vector<web::SettingView> Settings() const override EXCLUDES(lock_);

  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override;
  void OnDownload(const DownloadEvent&) override {}

 private:
  // Reads every setting; camera worker.
  void ReadAll() EXCLUDES(lock_);

  CCamera& camera_;
  mutable platform::Mutex lock_;
  std::vector<web::SettingView> settings_ GUARDED_BY(lock_);
};

// The time-lapse as its last step told it.
class CTimeLapseWatch : public web::TimeLapseSource, public CameraObserver {
 public:
  CTimeLapseWatch() { view_.available = true; }

  web::TimeLapseView TimeLapse() const override EXCLUDES(lock_);

  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override;
  void OnDownload(const DownloadEvent&) override {}
  void OnTimeLapse(const TimeLapseEvent& event) override EXCLUDES(lock_);

 private:
  mutable platform::Mutex lock_;
  web::TimeLapseView view_ GUARDED_BY(lock_);
};

}  // namespace veltrop

#endif  // VELTROP_APP_WEB_REMOTE_SOURCES_H_
