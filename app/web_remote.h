// CWebRemote: --web-remote as one piece for the application: the server with its view of the
// program (web_remote_link.h), the window that shows its address, code and QR code, and the
// lines on stderr.
//
// Window thread only (the server's own thread rules are in web/web_remote_server.h).
#ifndef VELTROP_APP_WEB_REMOTE_H_
#define VELTROP_APP_WEB_REMOTE_H_

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "app/web_remote_link.h"
#include "app/web_remote_sources.h"
#include "camera/camera.h"
#include "ui/camera_link.h"
#include "web/listen_address.h"
#include "web/remote_panel.h"
#include "web/web_remote_server.h"

class QWidget;

namespace veltrop {

class CWebRemote {
 public:
  // `camera` must outlive it; `post` queues a command as the window's buttons do.
  CWebRemote(CCamera& camera, std::function<void(std::string)> post, bool live_view);
  ~CWebRemote();

  // Listens and tells the address and code on stderr (each of the machine's addresses when
  // bound to all), after a warning when the network can reach it. "" when listening, otherwise
  // the message to show.
  std::string Start(const web::ListenAddress& address);

  // The camera link the window is to use: `inner`, with each preview frame also offered to the
  // browsers. `inner` must outlive it.
  std::unique_ptr<ui::CameraLink> WrapCameraLink(ui::CameraLink& inner);

  // The window with the address, the code and the QR code, a window of its own kept over
  // `window` (so a modal `window` does not block it), shown once the event loop runs.
  void ShowBeside(QWidget& window);

  // The camera's listeners, to add before the workers start and remove after they stop.
  std::vector<CameraObserver*> listeners() { return {&link_, &camera_settings_, &time_lapse_}; }
  web::WebRemoteServer& server() { return server_; }
  const CWebRemoteLink& link() const { return link_; }

  // Ends what reaches the server from other threads; after the workers have stopped.
  void Finish() { link_.Finish(); }

 private:
  void TellAddresses() const;

  CWebRemoteLink link_;
  CTableSettings table_settings_;
  CCameraSettingsCache camera_settings_;
  CTimeLapseWatch time_lapse_;
  web::WebRemoteServer server_;
  QPointer<web::CRemotePanel> panel_;  // owned by the window it is kept over
};

}  // namespace veltrop

#endif  // VELTROP_APP_WEB_REMOTE_H_
