// The web remote's view of the program over the real camera layer on the simulated camera: the
// camera link it wraps for the window passes everything through and offers each frame to the
// browsers; its state tells what the camera's cache holds.
#include "app/web_remote.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <algorithm>

#include <string>
#include <vector>

#include "app/camera_link_adapter.h"
#include "camsim/camsim.h"
#include "ui/test_application.h"

namespace veltrop {
namespace {

// Records what the window asks of its camera link.
class RecordingLink : public ui::CameraLink {
 public:
  CameraState State() const override {
    CameraState state;
    state.picture_count = 41;
    return state;
  }
  void RefreshAll(std::function<void()> done) override {
    ++refreshes;
    done();
  }
  void SetPreviewSink(PreviewSink given) override { sink = std::move(given); }
  void ReadSettings(std::function<void(ui::SettingsSnapshot)> done) override {
    ui::SettingsSnapshot snapshot;
    snapshot.available = true;
    done(snapshot);
  }
  void WatchSettings(SettingWatch watch) override { watched = static_cast<bool>(watch); }

  int refreshes = 0;
  PreviewSink sink;
  bool watched = false;
};

TEST(WebRemoteTest, TheWindowsCameraLinkPassesEverythingThroughAndTeesTheFrames) {
  ui::TestApplication();
  CCamera camera;
  std::vector<std::string> posted;
  CWebRemote remote(
      camera, [&](std::string command) { posted.push_back(command); }, true);
  ASSERT_EQ(remote.Start({"127.0.0.1", 0}), "");
  RecordingLink inner;
  const std::unique_ptr<ui::CameraLink> link = remote.WrapCameraLink(inner);

  EXPECT_EQ(link->State().picture_count, 41);
  bool refreshed = false;
  link->RefreshAll([&refreshed] { refreshed = true; });
  EXPECT_EQ(inner.refreshes, 1);
  EXPECT_TRUE(refreshed) << "the end of the window's read must reach the window";
  bool read = false;
  link->ReadSettings([&](ui::SettingsSnapshot snapshot) { read = snapshot.available; });
  EXPECT_TRUE(read) << "the settings panel's reads must reach the camera";
  link->WatchSettings([](const SettingOutcome&) {});
  EXPECT_TRUE(inner.watched) << "the settings panel's watch must reach the camera";

  std::vector<uint8_t> shown;
  link->SetPreviewSink([&](std::vector<uint8_t> bytes) { shown = std::move(bytes); });
  ASSERT_TRUE(inner.sink);
  inner.sink({'B', 'M', 1, 2, 3});
  EXPECT_EQ(shown, (std::vector<uint8_t>{'B', 'M', 1, 2, 3}));  // the window still gets it
  link->SetPreviewSink(nullptr);
  EXPECT_FALSE(inner.sink);

  // ... and the browsers get the same frame.
  web::Pairing& pairing = remote.server().pairing();
  const QByteArray token = QByteArray::fromStdString(pairing.Pair(pairing.code()).token);
  // The server answers on this thread: the client waits by running its events.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, remote.server().port());
  socket.write(
      "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(remote.server().port()) +
      "\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n");
  QByteArray answer;
  ASSERT_TRUE(ui::WaitUntil([&] {
    answer += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  }));
  answer += socket.readAll();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
  EXPECT_TRUE(answer.endsWith(QByteArray("BM\x01\x02\x03", 5)));
  EXPECT_TRUE(answer.contains("Content-Type: image/bmp"));
}

TEST(WebRemoteTest, TheStateIsTheCamerasCacheWithNullForWhatItDoesNotTell) {
  ui::TestApplication();
  camsim::Reset();
  CCamera camera;
  CWebRemote remote(
      camera, [](std::string) {}, false);
  const CWebRemoteLink& link = remote.link();
  // Not connected: no numbers, no identity.
  web::RemoteState state = link.State();
  EXPECT_FALSE(state.connected);
  EXPECT_FALSE(state.frames_taken);
  EXPECT_FALSE(state.battery);

  ASSERT_EQ(camera.Connect(CCamera::kUsbPort), 0);
  ASSERT_TRUE(camsim::SetValue("battery", -6));  // a failed read
  camera.RefreshAll();
  state = link.State();
  EXPECT_TRUE(state.connected);
  EXPECT_EQ(state.frames_taken, camera.State().picture_count);
  EXPECT_EQ(state.frames_left, camera.State().remaining_count);
  EXPECT_FALSE(state.battery) << "a failure code is not a battery level";
  EXPECT_EQ(state.maker, camera.State().maker_text);
  ASSERT_FALSE(state.buttons.empty());
  EXPECT_EQ(state.buttons.front().label, "Take picture");
  EXPECT_EQ(state.buttons.front().command, "TAKE");
  // The boxes' settings, each choice the command its box would send.
  const auto flash = std::find_if(state.settings.begin(), state.settings.end(),
                                  [](const web::SettingView& s) { return s.name == "FLASH"; });
  ASSERT_NE(flash, state.settings.end());
  EXPECT_EQ(flash->choices.at(1).label, "On");
  EXPECT_EQ(flash->choices.at(1).command, "FLASH 1");
  EXPECT_TRUE(flash->current);
}

}  // namespace
}  // namespace veltrop
