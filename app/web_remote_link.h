// CWebRemoteLink: the web remote's view of the program (web/remote_state.h) over the camera
// layer, and the listener that tells paired browsers what the camera did.
//
// State() copies the camera's cached state (never waiting for the library) and asks the
// settings and time-lapse sources; Post() puts a command on the same queue as the window's
// buttons, from which the forwarder moves it, like a key's, to the camera's queue. As a camera
// listener it tells each command's outcome, each download step and each picture saved; the
// newest saved picture's thumbnail is made on a thread of its own, never the camera worker's or
// the window's.
//
// Threads: State and Post on the server's thread (the window thread); the listener calls on the
// camera worker. Add it to the camera's listeners before the workers start, remove it after.
#ifndef VELTROP_APP_WEB_REMOTE_LINK_H_
#define VELTROP_APP_WEB_REMOTE_LINK_H_

#include <QThreadPool>

#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "platform/mutex.h"
#include "web/remote_state.h"

namespace veltrop {

namespace web {
class WebRemoteServer;
}

class CWebRemoteLink : public web::RemoteBackend, public CameraObserver {
 public:
  // `camera` must outlive the link; `post` queues a command (window thread).
  CWebRemoteLink(CCamera& camera, std::function<void(std::string)> post);
  // Waits for a thumbnail still being made.
  ~CWebRemoteLink() override;

  // Where events and thumbnails go (it must outlive the link's listening, and Finish must have
  // run before it goes); before the workers start.
  void SetServer(web::WebRemoteServer* server) { server_ = server; }
  // More settings (the first is the camera's own boxes' table), shown in the order added; and
  // the time-lapse, none by default. Before the workers start; each must outlive the link.
  void AddSettingsSource(const web::SettingsSource* source) { settings_.push_back(source); }
  void SetTimeLapseSource(const web::TimeLapseSource* source) { time_lapse_ = source; }
  // Whether live-view frames come (the page then offers them).
  void SetLiveView(bool on) { live_view_ = on; }
  // Waits for the thumbnail being made; nothing more reaches the server. After the workers
  // have stopped, before the server goes.
  void Finish();

  web::RemoteState State() const override EXCLUDES(lock_);
  void Post(const std::string& command) override;

  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override;
  void OnDownload(const DownloadEvent& event) override;
  void OnTethered(const TetherEvent& event) override;
  void OnTimeLapse(const TimeLapseEvent& event) override;

 private:
  // A picture saved as `file` (a path): its name becomes the last picture's, and its thumbnail
  // is made. Camera worker.
  void PictureSaved(const std::string& name, const std::string& file) EXCLUDES(lock_);

  CCamera& camera_;
  std::function<void(std::string)> post_;
  web::WebRemoteServer* server_ = nullptr;
  std::vector<const web::SettingsSource*> settings_;
  const web::TimeLapseSource* time_lapse_ = nullptr;
  bool live_view_ = false;
  mutable platform::Mutex lock_;
  std::string last_picture_ GUARDED_BY(lock_);
  bool has_thumbnail_ GUARDED_BY(lock_) = false;
  QThreadPool thumbnails_;
};

// The settings the camera's own boxes show (the command table's rows with choices that a
// command sets), read from the camera's cache. Any thread.
class CTableSettings : public web::SettingsSource {
 public:
  explicit CTableSettings(const CCamera& camera) : camera_(camera) {}
  std::vector<web::SettingView> Settings() const override;

 private:
  const CCamera& camera_;
};

// The tree's commands that take nothing after them (the page's buttons): "Take picture" first.
std::vector<web::CommandButton> TreeButtons();

}  // namespace veltrop

#endif  // VELTROP_APP_WEB_REMOTE_LINK_H_
