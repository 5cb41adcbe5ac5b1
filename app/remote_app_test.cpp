#include "app/remote_app.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "camsim/camsim.h"
#include "platform/startup.h"
#include "routing/interface_queue.h"
#include "testing/com_ports.h"
#include "testing/simulated_receiver.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/main_dlg.h"
#include "ui/status_line.h"
#include "ui/test_application.h"

namespace veltrop {
namespace {

// The operations the library saw before the main window's first read of the camera (its
// RefreshAll starts with get_audio).
std::vector<std::string> CallsBeforeRefresh() {
  std::vector<std::string> ops;
  for (const camsim::Call& call : camsim::Calls()) {
    if (call.op == "get_audio") break;
    ops.push_back(call.op);
  }
  return ops;
}

class RemoteAppTest : public ::testing::Test {
 protected:
  RemoteAppTest() {
    ui::TestApplication();
    testkit::PointAllComPortsNowhere();
    testkit::PointComPort(1, remote_.device_path());
    camsim::Reset();
    app_.SetMessageBoxForTesting([this](const std::string& text) { messages_.push_back(text); });
  }
  ~RemoteAppTest() override {
    platform::SetSocketLayerFailsForTesting(false);
    camsim::Reset();
  }

  // Runs the start-up; when the main window comes up, `inspect` looks at it and then the window
  // is closed as the user would with the close box.
  void Run(std::function<void(ui::CMainDlg&)> inspect = nullptr) {
    app_.SetMainWindowHookForTesting([this, inspect](ui::CMainDlg& window) {
      window_seen_ = true;
      // The camera worker reads the camera; the window shows it when that is done.
      if (!ui::WaitUntil([&window] { return window.camera_read(); })) {
        ADD_FAILURE() << "the camera's first read never reached the window";
        window.reject();
        return;
      }
      if (inspect) inspect(window);
      window.reject();
    });
    EXPECT_FALSE(app_.InitInstance());
  }

  testkit::SimulatedReceiver remote_;
  CRemoteApp app_;
  std::vector<std::string> messages_;
  bool window_seen_ = false;
};

TEST_F(RemoteAppTest, SocketLayerFailureShowsItsMessageBeforeAnythingExists) {
  platform::SetSocketLayerFailsForTesting(true);
  Run();
  EXPECT_EQ(messages_, std::vector<std::string>{"Windows sockets initialization failed."});
  EXPECT_TRUE(app_.start_up_failed());
  EXPECT_FALSE(window_seen_);
  EXPECT_EQ(app_.camera(), nullptr);
  EXPECT_EQ(app_.receiver(), nullptr);
  EXPECT_EQ(remote_.greetings(), 0);
}

TEST_F(RemoteAppTest, MissingLibraryShowsItsMessageAfterCom1WasProbed) {
  app_.SetCameraLibraryForTesting("Nosuchcamera.dll");
  Run();
  EXPECT_EQ(messages_, std::vector<std::string>{"Unable to load Olcamapi.dll"});
  EXPECT_TRUE(app_.start_up_failed());
  EXPECT_FALSE(window_seen_);
  EXPECT_GE(remote_.greetings(), 1);
  EXPECT_EQ(app_.receiver()->PortFound(), 1);
}

// A camera kind that names no library says so under the library message; unset, the message
// stays alone (above).
TEST_F(RemoteAppTest, AMistypedCameraKindIsNamedUnderTheLibraryMessage) {
  ::setenv("VELTROP_CAMERA", "gphot", 1);
  testing::internal::CaptureStderr();
  Run();
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  ::unsetenv("VELTROP_CAMERA");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Unable to load Olcamapi.dll\n\nVELTROP_CAMERA is \"gphot\"", 0), 0u)
      << messages_[0];
  EXPECT_NE(messages_[0].find("gphoto"), std::string::npos);
  EXPECT_NE(stderr_text.find("veltrop: VELTROP_CAMERA is \"gphot\""), std::string::npos)
      << stderr_text;
  EXPECT_FALSE(window_seen_);
}

TEST_F(RemoteAppTest, LibraryMappedBeforeStartUpCountsAsNotLoaded) {
  void* early = ::dlopen("libolcamapi.so", RTLD_NOW);
  if (early == nullptr)
    early = ::dlopen((std::string(TEST_BIN_DIR) + "/libolcamapi.so").c_str(), RTLD_NOW);
  ASSERT_NE(early, nullptr);
  camsim::ClearCalls();
  Run();
  ::dlclose(early);
  EXPECT_EQ(messages_, std::vector<std::string>{"Unable to load Olcamapi.dll"});
  EXPECT_GE(remote_.greetings(), 1);
  // Not bound: not even the port request was made.
  EXPECT_TRUE(camsim::Calls().empty());
}

TEST_F(RemoteAppTest, PortAnswersThatDifferFromTheRequestEndTheProgram) {
  for (int32_t answer : {1, -1, 3}) {
    SCOPED_TRACE(answer);
    camsim::Reset();
    camsim::SetPortAnswer(answer);
    CRemoteApp app;
    std::vector<std::string> messages;
    app.SetMessageBoxForTesting([&](const std::string& text) { messages.push_back(text); });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(messages, std::vector<std::string>{"Can not connect to camera. Exiting."});
    EXPECT_TRUE(app.start_up_failed());
    EXPECT_EQ(CallsBeforeRefresh(), (std::vector<std::string>{"reset_dll", "set_port"}));
  }
}

TEST_F(RemoteAppTest, PortAnswerZeroShowsTheWindowNotConnected) {
  camsim::SetPortAnswer(0);
  Run([](ui::CMainDlg& window) {
    EXPECT_EQ(window.fields().frames_taken, "Not available.");
    EXPECT_EQ(window.fields().frames_left, "Not available.");
    EXPECT_EQ(window.fields().id, "");
  });
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(window_seen_);
  // Not connected: the camera's state was never read.
  for (const camsim::Call& call : camsim::Calls()) EXPECT_NE(call.op, "get_audio");
}

TEST_F(RemoteAppTest, GoodStartShowsTheCameraAndReadsItOnlyInTheWindow) {
  camsim::SetText("id", "Test camera");
  camsim::SetValue("battery", 87);
  Run([](ui::CMainDlg& window) {
    EXPECT_EQ(window.fields().id, "Test camera");
    EXPECT_EQ(window.fields().battery, "87%");
  });
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(app_.start_up_failed());
  EXPECT_TRUE(window_seen_);
  // Start-up itself only binds (with its reset) and asks for the port.
  EXPECT_EQ(CallsBeforeRefresh(), (std::vector<std::string>{"reset_dll", "set_port"}));
  EXPECT_EQ(camsim::ConnectedPort(), 160);
  EXPECT_GE(remote_.greetings(), 1);
}

TEST_F(RemoteAppTest, ClosingWithCommandsQueuedAndAKeyArrivingEndsCleanly) {
  camsim::SetDelay("take_pic", 50);
  Run([this](ui::CMainDlg&) {
    for (int i = 0; i < 20; ++i) app_.interface_queue()->Push("TAKE");
    // Let the forwarder and the camera worker get going before the window closes.
    ui::WaitUntil([] {
      for (const camsim::Call& call : camsim::Calls()) {
        if (call.op == "take_pic") return true;
      }
      return false;
    });
    remote_.SendFrame({1, 2, 3, 4, 5, 6});
  });
  // InitInstance has returned: every worker was joined. The queued pictures were dropped.
  size_t pictures = 0;
  for (const camsim::Call& call : camsim::Calls()) pictures += call.op == "take_pic" ? 1 : 0;
  EXPECT_GE(pictures, 1u);
  EXPECT_LT(pictures, 20u);
}

bool Called(const std::string& op) {
  for (const camsim::Call& call : camsim::Calls()) {
    if (call.op == op) return true;
  }
  return false;
}

// --edit-settings from the box to the camera and back: the row chosen goes through the interface
// queue, the forwarder and the camera worker as exactly its command, the camera reads the setting
// back, and the box shows that answer, with the outcome on the status line.
TEST_F(RemoteAppTest, AnEditedBoxSendsItsCommandAndShowsWhatTheCameraHolds) {
  struct Case {
    const char* what;
    int box;
    int row;
    const char* failing_op;  // nullptr: the camera accepts
    std::vector<camsim::Call> calls;
    const char* shown;
    const char* status;
  };
  const Case cases[] = {
      {"accepted",
       ui::kIsoBoxId,
       2,
       nullptr,
       {{"get_color_bal", {}, 0},
        {"set_iso_speed_ratings", {2}, 0},
        {"get_iso_speed_ratings", {}, 2}},
       "200",
       "ISO 200"},
      {"refused: the box snaps back",
       ui::kIsoBoxId,
       2,
       "set_iso_speed_ratings",
       {{"get_color_bal", {}, 0},
        {"set_iso_speed_ratings", {2}, -5},
        {"get_iso_speed_ratings", {}, 0}},
       "AUTO",
       "ISO 200: the camera refused (result -5)"},
      // "Sepia" sends "CMODE 2", which steps the colour mode once: the camera says Black&White.
      {"the camera's own answer",
       ui::kColourBoxId,
       2,
       nullptr,
       {{"get_color_bal", {}, 0}, {"set_color_mode", {1}, 0}, {"get_color_mode", {}, 1}},
       "Black&White",
       "Colour mode: Black&White"},
      {"audio, which only editing makes post",
       ui::kAudioBoxId,
       1,
       nullptr,
       {{"get_color_bal", {}, 0}, {"set_audio", {1}, 0}, {"get_audio", {}, 1}, {"error", {}, 0}},
       "On",
       "Audio On"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camsim::Reset();
    camsim::SetValue("audio", 2);  // "Off": position 0 of the sorted box shows no selection
    if (c.failing_op != nullptr) camsim::SetFailure(c.failing_op, -5);
    CRemoteApp app;
    Options options;
    options.edit_settings = true;
    options.show_progress = true;
    app.SetOptions(options);
    app.SetMessageBoxForTesting([](const std::string& text) { ADD_FAILURE() << text; });
    bool seen = false;
    app.SetMainWindowHookForTesting([&](ui::CMainDlg& window) {
      if (!ui::WaitUntil([&window] { return window.camera_read(); })) {
        ADD_FAILURE() << "the camera's first read never reached the window";
        window.reject();
        return;
      }
      seen = true;
      QComboBox* box = ui::FindControl<QComboBox>(window, c.box);
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(box->isEnabled());
      const int before = box->currentIndex();
      ASSERT_NE(before, c.row);
      camsim::ClearCalls();
      // As the box's list does when the user picks a row.
      box->setCurrentIndex(c.row);
      emit box->activated(c.row);
      ASSERT_TRUE(ui::WaitUntil([&] { return camsim::Calls().size() >= c.calls.size(); }));
      ASSERT_TRUE(ui::WaitUntil([&] { return window.status_line()->text() == c.status; }))
          << window.status_line()->text().toStdString();
      // The window's refresh is queued before the outcome.
      EXPECT_EQ(box->currentText().toStdString(), c.shown);
      EXPECT_EQ(camsim::Calls(), c.calls);
      window.reject();
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(seen);
  }
}

// A setting command from a key: with --edit-settings the box follows the camera; without, the
// boxes stay disabled and as they were, and nothing is read back.
TEST_F(RemoteAppTest, ASettingCommandReachesTheBoxesOnlyWithEditSettings) {
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    camsim::Reset();
    CRemoteApp app;
    Options options;
    options.edit_settings = edit;
    app.SetOptions(options);
    app.SetMessageBoxForTesting([](const std::string& text) { ADD_FAILURE() << text; });
    app.SetMainWindowHookForTesting([&](ui::CMainDlg& window) {
      if (!ui::WaitUntil([&window] { return window.camera_read(); })) {
        ADD_FAILURE() << "the camera's first read never reached the window";
        window.reject();
        return;
      }
      QComboBox* iso = ui::FindControl<QComboBox>(window, ui::kIsoBoxId);
      ASSERT_EQ(iso->currentText(), "AUTO");
      camsim::ClearCalls();
      app.interface_queue()->Push("ISO 3");
      app.interface_queue()->Push("TAKEP");
      // Whatever "ISO 3" told the window was queued before "TAKEP" ran.
      ASSERT_TRUE(ui::WaitUntil([] { return Called("take_preview"); }));
      QCoreApplication::processEvents();
      EXPECT_EQ(iso->currentText(), edit ? "400" : "AUTO");
      EXPECT_EQ(Called("get_iso_speed_ratings"), edit);
      if (!edit) {
        for (QComboBox* box : window.findChildren<QComboBox*>()) {
          EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        }
      }
      window.reject();
    });
    EXPECT_FALSE(app.InitInstance());
  }
}

// A SET of the camera's own setting that is also a box's ("iso") is read back as "ISO" is.
TEST_F(RemoteAppTest, ASetOfTheSameSettingByNameReachesItsBox) {
  camsim::Reset();
  CRemoteApp app;
  Options options;
  options.edit_settings = true;
  app.SetOptions(options);
  app.SetMessageBoxForTesting([](const std::string& text) { ADD_FAILURE() << text; });
  app.SetMainWindowHookForTesting([&](ui::CMainDlg& window) {
    if (!ui::WaitUntil([&window] { return window.camera_read(); })) {
      ADD_FAILURE() << "the camera's first read never reached the window";
      window.reject();
      return;
    }
    QComboBox* iso = ui::FindControl<QComboBox>(window, ui::kIsoBoxId);
    ASSERT_EQ(iso->currentText(), "AUTO");
    app.interface_queue()->Push("SET iso 200");
    app.interface_queue()->Push("TAKEP");
    ASSERT_TRUE(ui::WaitUntil([] { return Called("take_preview"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(iso->currentText(), "200");
    window.reject();
  });
  EXPECT_FALSE(app.InitInstance());
}

// The read-back of an edited setting is the camera's next call after its setter, before the
// next queued command, even when the commands were queued together; with the status line too
// (its outcome follows the read-back).
TEST_F(RemoteAppTest, AReadBackRunsRightAfterItsCommandAndBeforeTheNextOne) {
  camsim::Reset();
  CRemoteApp app;
  Options options;
  options.edit_settings = true;
  options.show_progress = true;
  app.SetOptions(options);
  app.SetMessageBoxForTesting([](const std::string& text) { ADD_FAILURE() << text; });
  std::vector<std::string> ops;
  app.SetMainWindowHookForTesting([&](ui::CMainDlg& window) {
    if (!ui::WaitUntil([&window] { return window.camera_read(); })) {
      ADD_FAILURE() << "the camera's first read never reached the window";
      window.reject();
      return;
    }
    camsim::ClearCalls();
    // One slow setter, so that the commands behind it are queued on the camera's side while it
    // runs.
    camsim::SetDelay("set_iso_speed_ratings", 100);
    for (const char* command : {"ISO 3", "FLASH 1", "ZOOMP", "AUDIO 1", "TAKE"}) {
      app.interface_queue()->Push(command);
    }
    ASSERT_TRUE(ui::WaitUntil([] { return Called("take_pic"); }));
    for (const camsim::Call& call : camsim::Calls()) ops.push_back(call.op);
    window.reject();
  });
  EXPECT_FALSE(app.InitInstance());
  ops.resize(std::min<size_t>(ops.size(), 15));  // up to the capture
  EXPECT_EQ(ops, (std::vector<std::string>{"get_color_bal", "set_iso_speed_ratings",
                                           "get_iso_speed_ratings",  // read back
                                           "get_color_bal", "set_flash_mode",
                                           "get_flash_mode",  // the setter's own
                                           "get_flash_mode",  // read back
                                           "get_color_bal",
                                           "set_focal_length",  // nothing to read back
                                           "get_color_bal", "set_audio",
                                           "get_audio",  // read back
                                           "error", "get_color_bal", "take_pic"}));
}

}  // namespace
}  // namespace veltrop
