/*
 * Ties the web remote's server to the camera and to the main window. The constructor joins link
 * and server, which need each other, and Start then opens the port and prints the addresses with
 * the pairing code. A wrapper round the window's camera link copies each preview to the server on
 * its way to the window.
 */
#include "app/web_remote.h"

#include <QByteArray>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>

namespace veltrop {
namespace {

// The window's camera link with each preview's bytes offered to the browsers too.
class TeeCameraLink : public ui::CameraLink {
 public:
  TeeCameraLink(ui::CameraLink& inner, web::WebRemoteServer& server)
      : inner_(inner), server_(server) {}

  CameraState State() const override { return inner_.State(); }
  void RefreshAll(std::function<void()> done) override { inner_.RefreshAll(std::move(done)); }
  void ReadSettings(std::function<void(ui::SettingsSnapshot)> done) override {
    inner_.ReadSettings(std::move(done));
  }
  void WatchSettings(SettingWatch watch) override { inner_.WatchSettings(std::move(watch)); }
  void SetPreviewSink(PreviewSink sink) override {
    // An empty sink is passed on as empty: wrapped, it would look like a real one, and calling it
    // would throw.
    if (!sink) {
      inner_.SetPreviewSink(nullptr);
      return;
    }
    inner_.SetPreviewSink([this, sink = std::move(sink)](std::vector<uint8_t> bytes) {
      if (!bytes.empty()) {
        // QByteArray copies the bytes here, which must happen before the sink takes the vector
        // over. An empty preview still reaches the window, but not the browsers.
        server_.OfferFrame(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size())));
      }
      sink(std::move(bytes));
    });
  }

 private:
  ui::CameraLink& inner_;
  web::WebRemoteServer& server_;
};

}  // namespace

CWebRemote::CWebRemote(CCamera& camera, std::function<void(std::string)> post, bool live_view)
    : link_(camera, std::move(post)),
      table_settings_(camera),
      camera_settings_(camera),
      server_(link_) {
  link_.AddSettingsSource(&table_settings_);
  link_.AddSettingsSource(&camera_settings_);
  link_.SetTimeLapseSource(&time_lapse_);
  // Read once the camera worker runs; the window never waits for it.
  camera_settings_.Refresh();
  link_.SetLiveView(live_view);
  link_.SetServer(&server_);
}

CWebRemote::~CWebRemote() {
  // The panel was built on server_, so it goes first, while the server still exists.
  delete panel_;
  link_.Finish();
}

std::string CWebRemote::Start(const web::ListenAddress& address) {
  if (const std::string problem = server_.Listen(address); !problem.empty()) {
    return "The web remote cannot listen on " + web::HostAndPort(address.host, address.port) +
           ": " + problem + ".";
  }
  if (!web::IsLoopback(address.host)) {
    // Names the port the server reports, while the failure text above can only name the one asked
    // for.
    std::fprintf(stderr,
                 "veltrop: warning: the web remote on %s can be reached from the network; "
                 "whoever has the pairing code can drive the camera.\n",
                 web::HostAndPort(address.host, server_.port()).c_str());
  }
  TellAddresses();
  // Prints the addresses again whenever the code changes, since the lines printed before then show
  // an old one.
  QObject::connect(&server_, &web::WebRemoteServer::codeChanged, &server_,
                   [this] { TellAddresses(); });
  return {};
}

void CWebRemote::TellAddresses() const {
  const std::string& code = server_.pairing().code();
  for (const std::string& url : server_.urls()) {
    std::fprintf(stderr, "Web remote: %s pairing code %s\n", url.c_str(), code.c_str());
  }
  std::fflush(stderr);
}

// The wrapper holds only references, so both `inner` and this object must outlive it.
std::unique_ptr<ui::CameraLink> CWebRemote::WrapCameraLink(ui::CameraLink& inner) {
  return std::make_unique<TeeCameraLink>(inner, server_);
}

void CWebRemote::ShowBeside(QWidget& window) {
  panel_ = new web::CRemotePanel(server_, &window);
  // Queued, so the panel is shown from the event loop after this call has returned; with the panel
  // as context, the call is dropped if the panel is deleted first.
  QMetaObject::invokeMethod(
      panel_, [panel = panel_.data()] { panel->show(); }, Qt::QueuedConnection);
}

}  // namespace veltrop
