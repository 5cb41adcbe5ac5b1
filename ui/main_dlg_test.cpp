#include "ui/main_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/about_dlg.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/led_indicator.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/value_texts.h"

namespace veltrop::ui {
namespace {

class MainDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }

  std::unique_ptr<CMainDlg> Window(WindowOptions options = {}) {
    return std::make_unique<CMainDlg>(
        camera_, receiver_, [this](std::string command) { posted_.push_back(std::move(command)); },
        std::move(options));
  }
  static std::string Text(CMainDlg& window, int id) {
    QLineEdit* field = FindControl<QLineEdit>(window, id);
    EXPECT_NE(field, nullptr) << id;
    return field ? field->text().toStdString() : "";
  }

  FakeCameraLink camera_;      // connected over USB
  FakeReceiverLink receiver_;  // found no port
  std::vector<std::string> posted_;
};

TEST_F(MainDlgTest, InformationFieldsShowTheCachedValuesUnconverted) {
  struct Case {
    const char* setting;
    int32_t value;
    int field;
    const char* want;
  };
  const Case cases[] = {
      {"battery", 87, kBatteryFieldId, "87%"},
      {"battery", 100, kBatteryFieldId, "100%"},
      {"battery", -1, kBatteryFieldId, "-1%"},
      {"memory_left", 0, kMemoryLeftFieldId, "0"},
      {"memory_left", -5, kMemoryLeftFieldId, "-5"},
      {"remaining_count", -1, kFramesLeftFieldId, "-1"},
      {"remaining_count", 41, kFramesLeftFieldId, "41"},
      {"picture_count", 3, kFramesTakenFieldId, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.value);
    // The fields show the state as the start-up refresh read it, not as it was before.
    CameraState read = FakeCameraLink::ConnectedState();
    read.battery = read.memory_left = read.remaining_count = read.picture_count = 7777;
    const std::string setting = c.setting;
    int32_t& value = setting == "battery"           ? read.battery
                     : setting == "memory_left"     ? read.memory_left
                     : setting == "remaining_count" ? read.remaining_count
                                                    : read.picture_count;
    value = c.value;
    camera_.SetState(FakeCameraLink::ConnectedState());
    camera_.SetStateAfterRefresh(read);
    auto window = Window();
    window->show();
    EXPECT_EQ(Text(*window, c.field), c.want);
  }
}

// A camera whose every read fails (a real camera without battery, counts or settings): without
// the option the window shows the failure codes as today; with --readable-values "n/a" and boxes
// without a selection.
TEST_F(MainDlgTest, FailedReadsShowAsTodayOrAsNotAvailableWithTheOption) {
  // What the cache holds after a refresh whose every read answered -6.
  CameraState failed = FakeCameraLink::ConnectedState();
  for (int32_t* read :
       {&failed.battery, &failed.picture_count, &failed.remaining_count, &failed.flash_mode,
        &failed.light_source, &failed.resolution, &failed.iso_speed, &failed.beep_mode,
        &failed.color_mode, &failed.focus, &failed.sharpness, &failed.audio}) {
    *read = -6;
  }
  struct Field {
    int id;
    const char* faithful;
    const char* readable;
  };
  const Field fields[] = {
      {kBatteryFieldId, "-6%", "n/a"},
      {kFramesTakenFieldId, "-6", "n/a"},
      {kFramesLeftFieldId, "-6", "n/a"},
  };
  struct Box {
    int id;
    const char* faithful;  // "" : no selection
  };
  const Box boxes[] = {
      {kFlashBoxId, "Off"},
      {kSlowBoxId, "Slow 2"},
      {kLightSourceBoxId, "White preset"},
      {kResolutionBoxId, "2048x1536 TIFF"},
      {kIsoBoxId, ""},
      {kBeeperBoxId, ""},
      {kColourBoxId, ""},
      {kFocusBoxId, ""},
      {kSharpnessBoxId, ""},
      {kAudioBoxId, ""},
  };
  for (const bool readable : {false, true}) {
    SCOPED_TRACE(readable ? "--readable-values" : "no options");
    camera_.SetStateAfterRefresh(failed);
    auto window = Window({.value_style = {.readable = readable, .memory_in_kib = false}});
    window->show();
    for (const Field& f : fields) {
      EXPECT_EQ(Text(*window, f.id), readable ? f.readable : f.faithful) << f.id;
    }
    for (const Box& b : boxes) {
      QComboBox* box = FindControl<QComboBox>(*window, b.id);
      ASSERT_NE(box, nullptr) << b.id;
      EXPECT_EQ(box->currentText().toStdString(), readable ? "" : b.faithful) << b.id;
      if (readable) {
        EXPECT_EQ(box->currentIndex(), -1) << b.id;
      }
    }
    // "Take pic" rewrites the counts the same way.
    QTest::mouseClick(FindControl<QPushButton>(*window, kTakePicButtonId), Qt::LeftButton);
    EXPECT_EQ(Text(*window, kFramesLeftFieldId), readable ? "n/a" : "-6");
  }
}

TEST(ValueTexts, MemoryAndFailureCodesWithAndWithoutTheOption) {
  const ValueStyle faithful;
  const ValueStyle simulated{.readable = true, .memory_in_kib = false};
  const ValueStyle real{.readable = true, .memory_in_kib = true};
  struct Case {
    int32_t memory;
    const char* faithful;
    const char* simulated;
    const char* real;
  };
  const Case cases[] = {
      {0, "0", "0", "0 KB"},
      {-6, "-6", "n/a", "n/a"},
      {6144, "6144", "6144", "6.0 MB"},
      {524288, "524288", "524288", "512 MB"},
      {76933460, "76933460", "76933460", "73 GB"},
      {5033164, "5033164", "5033164", "4.8 GB"},
      {INT32_MAX, "2147483647", "2147483647", "2048 GB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    EXPECT_EQ(MemoryText(c.memory, faithful), c.faithful);
    EXPECT_EQ(MemoryText(c.memory, simulated), c.simulated);
    EXPECT_EQ(MemoryText(c.memory, real), c.real);
  }
  EXPECT_EQ(BatteryText(-1, faithful), "-1%");
  EXPECT_EQ(BatteryText(-1, real), "n/a");
  EXPECT_EQ(BatteryText(0, real), "0%");
  EXPECT_EQ(CountText(-1, faithful), "-1");
  EXPECT_EQ(CountText(INT32_MIN, real), "n/a");
  EXPECT_EQ(CountText(0, real), "0");
}

TEST_F(MainDlgTest, VerShowsTheCameraTypeAndTypeShowsTheVersion) {
  CameraState read = FakeCameraLink::ConnectedState();
  read.id_text = "camera id";
  read.maker_text = "the maker";
  read.serial_text = "SN-77";
  read.version_text = "version text";
  read.cam_type_text = "type text";
  camera_.SetStateAfterRefresh(read);
  auto window = Window();
  window->show();
  EXPECT_EQ(Text(*window, kCameraTypeFieldId), "type text");  // beside "Ver:"
  EXPECT_EQ(Text(*window, kVersionFieldId), "version text");  // beside "Type:"
  EXPECT_EQ(Text(*window, kIdFieldId), "camera id");
  EXPECT_EQ(Text(*window, kMakerFieldId), "the maker");
  EXPECT_EQ(Text(*window, kSerialFieldId), "SN-77");
  EXPECT_EQ(window->fields().camera_type, "type text");
  EXPECT_EQ(window->fields().version, "version text");
}

TEST_F(MainDlgTest, NotConnectedShowsNotAvailableAndReadsNothing) {
  // The camera answered the port request with 0: no error, but not connected either.
  CameraState not_connected;
  not_connected.camera_port = 0;
  not_connected.id_text = "stale";  // never shown without a connection
  camera_.SetState(not_connected);
  auto window = Window();
  window->show();
  // No RefreshAll: only the preview sink, set when the window was built.
  EXPECT_EQ(camera_.Calls(), std::vector<std::string>{"SetPreviewSink"});
  EXPECT_EQ(Text(*window, kFramesTakenFieldId), "Not available.");
  EXPECT_EQ(Text(*window, kFramesLeftFieldId), "Not available.");
  for (int id : {kIdFieldId, kMakerFieldId, kSerialFieldId, kCameraTypeFieldId, kVersionFieldId,
                 kBatteryFieldId, kMemoryLeftFieldId}) {
    EXPECT_EQ(Text(*window, id), "") << id;
  }
  // The settings boxes still show what the camera layer holds: port answer 0 is "Auto".
  EXPECT_EQ(FindControl<QComboBox>(*window, kCameraPortBoxId)->currentText(), "Auto");
  EXPECT_EQ(receiver_.Calls(), std::vector<std::string>{"StartReceiving"});
}

// The window never waits for the camera's first read (minutes on a card of 100,000 pictures):
// shown, it answers while the read goes on, and fills its fields and starts the receiver only
// once the read is done.
TEST_F(MainDlgTest, TheWindowDoesNotWaitForTheFirstReadAndStartsTheReceiverAfterIt) {
  CameraState read = FakeCameraLink::ConnectedState();
  read.id_text = "camera id";
  read.picture_count = 100000;
  camera_.SetStateAfterRefresh(read);
  camera_.HoldRefresh();
  auto window = Window();
  window->show();
  ASSERT_TRUE(window->initialised());
  EXPECT_EQ(camera_.Calls(), (std::vector<std::string>{"SetPreviewSink", "RefreshAll"}));
  EXPECT_EQ(Text(*window, kIdFieldId), "");
  EXPECT_TRUE(receiver_.Calls().empty());
  QTest::mouseClick(FindControl<QPushButton>(*window, kTakePicButtonId), Qt::LeftButton);
  EXPECT_EQ(posted_, std::vector<std::string>{"TAKE"});  // the window answers meanwhile
  // The read ends on another thread, as on the camera worker.
  std::thread worker([this] { EXPECT_TRUE(camera_.FinishRefresh()); });
  worker.join();
  EXPECT_TRUE(receiver_.Calls().empty());  // carried over to the window thread first
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Text(*window, kIdFieldId), "camera id");
  EXPECT_EQ(Text(*window, kFramesTakenFieldId), "100000");
  EXPECT_EQ(receiver_.Calls(), std::vector<std::string>{"StartReceiving"});
}

TEST_F(MainDlgTest, StartUpSetsUpTheWindowAndPostsNothing) {
  CameraState read = FakeCameraLink::ConnectedState();
  read.resolution = 37;
  read.flash_mode = 6;
  camera_.SetStateAfterRefresh(read);
  auto window = Window();
  EXPECT_FALSE(window->initialised());
  // The sink is set at once; nothing else before the window is complete.
  EXPECT_EQ(camera_.Calls(), std::vector<std::string>{"SetPreviewSink"});
  EXPECT_TRUE(receiver_.Calls().empty());
  window->show();
  ASSERT_TRUE(window->initialised());
  QTest::qWait(20);
  EXPECT_TRUE(posted_.empty());
  // One refresh, and the receiver started as the last step.
  EXPECT_EQ(camera_.Calls(), (std::vector<std::string>{"SetPreviewSink", "RefreshAll"}));
  EXPECT_EQ(receiver_.Calls(), std::vector<std::string>{"StartReceiving"});
  EXPECT_EQ(window->windowTitle(), "Veltrop");
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_FALSE(window->app_icon().isNull());
  EXPECT_EQ(FindControl<QComboBox>(*window, kResolutionBoxId)->currentText(), "2048x1536 TIFF");
  EXPECT_EQ(FindControl<QComboBox>(*window, kCameraPortBoxId)->currentText(), "USB");
  EXPECT_EQ(FindControl<QComboBox>(*window, kSlowBoxId)->currentText(), "Slow 1");
  EXPECT_EQ(FindControl<QComboBox>(*window, kReceiverPortBoxId)->currentIndex(), -1);
  for (int id : {kFocalLengthFieldId, kDigitalZoomFieldId, kDirectoryFieldId}) {
    EXPECT_EQ(Text(*window, id), "") << id;
  }
  // Every LED grey: red squares, the download LED a green one.
  for (int id : {kReceiverLedId, kCameraLedId, kIdleLedId, kDownloadLedId, kTakePicLedId}) {
    CLedIndicator* led = window->Led(id);
    ASSERT_NE(led, nullptr) << id;
    EXPECT_EQ(led->row_offset(), id == kDownloadLedId ? 16 : 0) << id;
    EXPECT_EQ(led->column(), 2) << id;
    EXPECT_EQ(led->row_base(), 64) << id;
  }
  // The system menu ends with a separator and the About item, command 16.
  const QList<QAction*> items = window->system_menu().actions();
  ASSERT_GE(items.size(), 2);
  EXPECT_TRUE(items[items.size() - 2]->isSeparator());
  EXPECT_EQ(items.back()->text(), "&About Kessaly...");
  EXPECT_EQ(items.back()->data().toInt(), CMainDlg::kAboutBoxCommand);
  // Showing again does not initialise again.
  window->hide();
  window->show();
  EXPECT_EQ(window->system_menu().actions().size(), items.size());
  EXPECT_EQ(camera_.Calls(), (std::vector<std::string>{"SetPreviewSink", "RefreshAll"}));
  EXPECT_EQ(receiver_.Calls(), std::vector<std::string>{"StartReceiving"});
  // Destroyed, the window leaves the camera without a sink.
  window.reset();
  EXPECT_EQ(camera_.Calls().back(), "SetPreviewSink(null)");
  EXPECT_FALSE(camera_.HasPreviewSink());
}

TEST_F(MainDlgTest, ProgClickChangesOnlyTheFlag) {
  auto window = Window();
  window->show();
  const CMainDlg::Fields before = window->fields();
  ASSERT_EQ(before.prog, 0);
  QTest::mouseClick(FindControl<QCheckBox>(*window, kProgCheckId), Qt::LeftButton);
  const CMainDlg::Fields& after = window->fields();
  EXPECT_EQ(after.prog, 1);
  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(after.battery, before.battery);
  EXPECT_EQ(after.frames_taken, before.frames_taken);
  EXPECT_EQ(after.frames_left, before.frames_left);
  EXPECT_EQ(after.camera_type, before.camera_type);
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(after.directory, before.directory);
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(window->Led(kReceiverLedId)->column(), 2);
  QTest::mouseClick(FindControl<QCheckBox>(*window, kProgCheckId), Qt::LeftButton);
  EXPECT_EQ(window->fields().prog, 0);
}

TEST_F(MainDlgTest, DataExchangePushesAndPullsTheTextsAndTheFlag) {
  auto window = Window();
  window->show();
  window->fields().serial = "bytes \xE9\xFF";
  window->fields().prog = 1;
  window->DoDataExchange(CMainDlg::Exchange::kPush);
  EXPECT_TRUE(FindControl<QCheckBox>(*window, kProgCheckId)->isChecked());
  window->fields() = CMainDlg::Fields{};
  window->DoDataExchange(CMainDlg::Exchange::kPull);
  EXPECT_EQ(window->fields().serial, "bytes \xE9\xFF");  // bytes survive the round trip
  EXPECT_EQ(window->fields().prog, 1);
  EXPECT_EQ(window->fields().frames_taken, Text(*window, kFramesTakenFieldId));
}

// Runs `command` and tells whether it opened an About box (closed again at once).
bool OpensAboutBox(const std::function<void()>& command) {
  bool opened = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
      opened = true;
      about->accept();
    }
  });
  poll.start();
  command();
  poll.stop();
  return opened;
}

TEST_F(MainDlgTest, SystemCommandsSixteenToThirtyOneOpenTheAboutBox) {
  auto window = Window();
  window->show();
  const std::pair<int, bool> cases[] = {{15, false}, {16, true},  {17, true},
                                        {31, true},  {32, false}, {0, false}};
  for (const auto& [command, opens] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(OpensAboutBox([&, c = command] { window->OnSysCommand(c); }), opens);
    EXPECT_TRUE(window->isVisible());
  }
  // The menu item goes the same way.
  QAction* about = window->system_menu().actions().back();
  EXPECT_TRUE(OpensAboutBox([about] { about->trigger(); }));
  EXPECT_TRUE(window->isVisible());
  // The close command gets the default handling: the window closes, with result Rejected.
  EXPECT_FALSE(OpensAboutBox([&] { window->OnSysCommand(CMainDlg::kCloseCommand); }));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Rejected);
}

TEST_F(MainDlgTest, OnlyExitCtrlQAndTheCloseBoxEndTheWindow) {
  struct Case {
    const char* what;
    std::function<void(CMainDlg&)> act;
    int want_result;
    int want_prog;  // the flag after the run: only Exit and Ctrl+Q pull
  };
  const auto exit = [](CMainDlg& w) { return FindControl<QPushButton>(w, kExitButtonId); };
  const Case cases[] = {
      {"Exit", [&](CMainDlg& w) { QTest::mouseClick(exit(w), Qt::LeftButton); }, QDialog::Accepted,
       1},
      {"Space on Exit", [&](CMainDlg& w) { QTest::keyClick(exit(w), Qt::Key_Space); },
       QDialog::Accepted, 1},
      {"Ctrl+Q", [](CMainDlg& w) { QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); },
       QDialog::Accepted, 1},
      {"close box", [](CMainDlg& w) { w.close(); }, QDialog::Rejected, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = Window();
    receiver_.ClearCalls();
    QTimer::singleShot(0, window.get(), [&] {
      // Ticked without a click: only a pull brings it into the flag.
      FindControl<QCheckBox>(*window, kProgCheckId)->setChecked(true);
      EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));  // for the window's shortcuts
      c.act(*window);
    });
    QTimer::singleShot(20000, window.get(), [&] {
      ADD_FAILURE() << "the window did not end";
      window->done(-1);
    });
    EXPECT_EQ(window->exec(), c.want_result);
    EXPECT_EQ(window->fields().prog, c.want_prog);
    // The run's end stops the receiver, once.
    EXPECT_EQ(receiver_.Calls(), (std::vector<std::string>{"StartReceiving", "SignalStop"}));
    window.reset();
    EXPECT_EQ(receiver_.Count("SignalStop"), 1);
  }
}

// Return, Enter and Esc never end the window, wherever the focus is; a focused button other than
// Exit still takes Return as a press.
TEST_F(MainDlgTest, ReturnEnterAndEscNeverEndTheWindow) {
  auto window = Window({.status_line = true});
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Esc during a download too.
  StatusReport progress;
  progress.kind = StatusReport::Kind::kProgress;
  progress.done = 1;
  progress.total = 3;
  window->ShowStatus(progress);
  ASSERT_TRUE(window->status_line()->download_running());
  bool finished = false;
  QObject::connect(window.get(), &QDialog::finished, [&] { finished = true; });
  const int focus_ids[] = {kIdFieldId, kExitButtonId, kIsoBoxId, kProgCheckId, kCommandTreeId};
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Return, Qt::NoModifier},
      {Qt::Key_Enter, Qt::KeypadModifier},
      {Qt::Key_Escape, Qt::NoModifier},
  };
  for (int id : focus_ids) {
    QWidget* control = FindControl<QWidget>(*window, id);
    ASSERT_NE(control, nullptr) << id;
    control->setEnabled(true);  // the boxes are disabled without --edit-settings
    control->setFocus();
    for (const auto& [key, modifiers] : keys) {
      SCOPED_TRACE(testing::Message() << "control " << id << ", key " << key);
      QTest::keyClick(QApplication::focusWidget(), key, modifiers);
      QCoreApplication::processEvents();
      EXPECT_TRUE(window->isVisible());
      EXPECT_FALSE(finished);
    }
  }
  EXPECT_TRUE(posted_.empty());
  // Return on "Take pic" takes a picture: that button is pressed, not Exit.
  QWidget* take = FindControl<QWidget>(*window, kTakePicButtonId);
  take->setFocus();
  QTest::keyClick(take, Qt::Key_Return);
  EXPECT_EQ(posted_, (std::vector<std::string>{"TAKE"}));
  EXPECT_TRUE(window->isVisible());
}

// With --desktop the window's menu is also a visible button, with a mnemonic; without, there is
// no such button.
TEST_F(MainDlgTest, AVisibleMenuButtonOnlyWithTheOption) {
  EXPECT_EQ(Window()->findChild<QPushButton*>("menu-button"), nullptr);
  auto window = Window({.menu_button = true});
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* button = window->findChild<QPushButton*>("menu-button");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->menu(), &window->system_menu());
  EXPECT_TRUE(window->rect().contains(button->geometry()));
  // Clear of every other control.
  for (QWidget* other : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == button || !other->isVisible()) continue;
    EXPECT_FALSE(other->geometry().intersects(button->geometry()))
        << other->objectName().toStdString();
  }
  // Alt+M opens the menu, which holds About.
  bool opened = false;
  QTimer::singleShot(0, window.get(), [&] {
    ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    opened = QApplication::activePopupWidget() == &window->system_menu();
    window->system_menu().close();
  });
  QTest::keyClick(window.get(), Qt::Key_M, Qt::AltModifier);
  ASSERT_TRUE(WaitUntil([&] { return opened; })) << "Alt+M did not open the menu";
  const QList<QAction*> items = window->system_menu().actions();
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](QAction* a) {
    return a->data().toInt() == CMainDlg::kAboutBoxCommand;
  }));
}

// The desktop sees a normal application window: no dialog type, no modal state, nothing it is
// transient for; the run still ends with the window's result.
TEST_F(MainDlgTest, RunsAsAnOrdinaryTopLevelWindow) {
  auto window = Window();
  bool checked = false;
  QTimer::singleShot(0, window.get(), [&] {
    checked = true;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    window->accept();
  });
  EXPECT_EQ(window->exec(), QDialog::Accepted);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainDlgTest, WorkersBlinkLedsThroughTheWindowThread) {
  auto window = Window();
  window->show();
  std::thread worker([&] {
    window->BlinkLed(kCameraLedId, 50);
    window->BlinkLed(4711, 50);  // no such LED: ignored
  });
  worker.join();
  CLedIndicator* led = window->Led(kCameraLedId);
  ASSERT_TRUE(WaitUntil([&] { return led->column() == 1 && !led->timer_active(); }));
  EXPECT_EQ(led->row_offset(), 0);
  EXPECT_EQ(led->row_base(), 64);
  EXPECT_EQ(window->Led(kReceiverLedId)->column(), 2);
  EXPECT_EQ(window->Led(kIdleLedId)->column(), 2);
}

// The camera's side reads a setting back and tells the window from its own thread; only with
// --edit-settings do the boxes then show the camera's new state.
TEST_F(MainDlgTest, SettingsReadBackReachTheBoxesOnlyWhenTheyAreEditable) {
  for (const bool editable : {false, true}) {
    SCOPED_TRACE(editable);
    camera_.SetState(FakeCameraLink::ConnectedState());
    auto window = Window({.edit_settings = editable});
    window->show();
    QComboBox* iso = FindControl<QComboBox>(*window, kIsoBoxId);
    QComboBox* flash = FindControl<QComboBox>(*window, kFlashBoxId);
    ASSERT_EQ(iso->currentText(), "AUTO");
    EXPECT_EQ(iso->isEnabled(), editable);
    EXPECT_FALSE(FindControl<QComboBox>(*window, kSlowBoxId)->isEnabled());
    std::thread worker([&] {
      CameraState read_back = camera_.State();
      read_back.iso_speed = 3;
      read_back.flash_mode = 2;
      camera_.SetState(read_back);
      window->ShowCameraSettings();
    });
    worker.join();
    if (editable) {
      ASSERT_TRUE(WaitUntil([&] { return iso->currentText() == "400"; }));
      EXPECT_EQ(flash->currentText(), "Off");
    } else {
      QTest::qWait(20);
      EXPECT_EQ(iso->currentText(), "AUTO");
      EXPECT_EQ(flash->currentText(), "Auto");
    }
    EXPECT_TRUE(posted_.empty());  // showing what the camera holds posts nothing
  }
}

TEST_F(MainDlgTest, EndLearnDialogEndsOnlyTheOpenWaitingDialog) {
  auto window = Window();
  window->show();

  // The receiver worker's part: wait for the published handle, then end that dialog with 0.
  std::thread worker([&] {
    LearnDialogHandle h = kNoLearnDialog;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((h = receiver_.LearnDialog()) == kNoLearnDialog &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    window->EndLearnDialog(h + 1, 0);  // not the open dialog: ignored
    window->EndLearnDialog(h, 0);
  });
  LearnDialogHandle first = kNoLearnDialog;
  EXPECT_EQ(window->RunLearnDialog(&first), 0);
  worker.join();
  EXPECT_NE(first, kNoLearnDialog);
  EXPECT_EQ(receiver_.LearnDialog(), first);

  // A request for a dialog that has ended does not end the next one; the user does.
  window->EndLearnDialog(first, 0);
  LearnDialogHandle second = kNoLearnDialog;
  QTimer::singleShot(50, window.get(), [&] {
    window->EndLearnDialog(first, 0);
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
  });
  EXPECT_EQ(window->RunLearnDialog(&second), 1);
  EXPECT_NE(second, first);
}

// ---- What the options add: the status line, notices, closing during a download ----

StatusReport Report(StatusReport::Kind kind, std::string text, int done = 0, int total = 0,
                    int picture = 0) {
  StatusReport report;
  report.kind = kind;
  report.text = std::move(text);
  report.done = done;
  report.total = total;
  report.picture = picture;
  return report;
}

// Reports sent the way the workers send them: from another thread.
void SendFromWorker(CMainDlg& window, const std::vector<StatusReport>& reports) {
  std::thread worker([&] {
    for (const StatusReport& report : reports) window.ShowStatus(report);
  });
  worker.join();
}

// The texts of the window's notice boxes that are showing.
std::vector<std::string> Notices(CMainDlg& window) {
  std::vector<std::string> texts;
  for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
    if (box->isVisible()) texts.push_back(box->text().toStdString());
  }
  return texts;
}

using Kind = StatusReport::Kind;
constexpr int kGaveUp = 42;

TEST_F(MainDlgTest, WithoutAStatusLineOnlyANoticeIsShownInABoxThatDoesNotBlock) {
  auto window = Window();
  window->show();
  SendFromWorker(*window, {Report(Kind::kBrief, "Zoom: 75"),
                           Report(Kind::kProgress, "Saving picture 1 of 2 into /p", 0, 2, 1),
                           Report(Kind::kNotice, "The key file cannot be written.")});
  ASSERT_TRUE(WaitUntil([&] { return !Notices(*window).empty(); }));
  EXPECT_EQ(Notices(*window), std::vector<std::string>{"The key file cannot be written."});
  EXPECT_EQ(window->status_line(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // A later notice replaces the text of the open box.
  SendFromWorker(*window, {Report(Kind::kNotice, "The damaged key file was kept.")});
  EXPECT_TRUE(WaitUntil([&] {
    return Notices(*window) == std::vector<std::string>{"The damaged key file was kept."};
  }));
}

// --remember-keys hands the window what went wrong loading the keys: it is told in a box that does
// not block the window.
TEST_F(MainDlgTest, TheNoticeOfTheOptionsIsToldOnceTheWindowRuns) {
  auto window = Window({.notice = "The key file has 2 lines that are not keys."});
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return !Notices(*window).empty(); }));
  EXPECT_EQ(Notices(*window),
            std::vector<std::string>{"The key file has 2 lines that are not keys."});
  EXPECT_EQ(window->findChild<QMessageBox*>()->windowTitle(), "Veltrop: remembered keys");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainDlgTest, TheStatusLineTellsReportsAndANoticeDuringADownloadGoesToABox) {
  auto window = Window({.status_line = true});
  window->show();
  CStatusLine& line = *window->status_line();
  SendFromWorker(*window, {Report(Kind::kBrief, "Zoom: 75")});
  ASSERT_TRUE(WaitUntil([&] { return line.text() == "Zoom: 75"; }));
  SendFromWorker(*window, {Report(Kind::kNotice, "The key file cannot be written.")});
  ASSERT_TRUE(WaitUntil([&] { return line.text() == "The key file cannot be written."; }));
  EXPECT_TRUE(Notices(*window).empty());

  SendFromWorker(*window, {Report(Kind::kProgress, "Saving picture 3 of 12 into /p", 2, 12, 3),
                           Report(Kind::kNotice, "The damaged key file was kept.")});
  ASSERT_TRUE(WaitUntil([&] { return !Notices(*window).empty(); }));
  EXPECT_EQ(Notices(*window), std::vector<std::string>{"The damaged key file was kept."});
  EXPECT_EQ(line.text(), "Saving picture 3 of 12 into /p");
  EXPECT_EQ(line.progress(), 2);
  EXPECT_EQ(line.progress_total(), 12);
}

// A failed download's result is read whole without hovering: cut by the line, it goes into a box
// that does not block the window too; a short one, or a success, stays on the line alone.
TEST_F(MainDlgTest, AFailedDownloadsResultTooLongForTheLineIsShownWholeInABox) {
  auto window = Window({.status_line = true});
  window->show();
  CStatusLine& line = *window->status_line();
  const std::string long_text =
      "Download stopped at picture 3 (IMG_0003.JPG): the disk is full (No space left on "
      "device). The card was not cleared; 2 pictures saved.";
  StatusReport success = Report(Kind::kResult, "Saved 12 pictures into " + std::string(200, 'p'));
  StatusReport short_failure = Report(Kind::kResult, "Download failed.");
  short_failure.problem = true;
  SendFromWorker(*window, {success, short_failure});
  ASSERT_TRUE(WaitUntil([&] { return line.text() == "Download failed."; }));
  QTest::qWait(20);
  EXPECT_TRUE(Notices(*window).empty());
  StatusReport failure = Report(Kind::kResult, long_text);
  failure.problem = true;
  SendFromWorker(*window, {failure});
  ASSERT_TRUE(WaitUntil([&] { return !Notices(*window).empty(); }));
  EXPECT_EQ(Notices(*window), std::vector<std::string>{long_text});
  EXPECT_EQ(line.text().toStdString(), long_text);
  EXPECT_TRUE(line.TextIsCut());
}

// Closed while a download runs, the window asks the download to stop, says so, and closes only
// once the download has told its end; closed a second time meanwhile, it goes at once.
TEST_F(MainDlgTest, ClosingDuringADownloadStopsItAndClosesAfterItsEnd) {
  for (const bool close_twice : {false, true}) {
    SCOPED_TRACE(close_twice ? "closed twice" : "closed once");
    int stops = 0;
    auto window = Window({.status_line = true, .stop_download = [&] { ++stops; }});
    bool checked = false;
    // Should the window wait for ever, this ends the run with a result of its own.
    QTimer::singleShot(20000, window.get(), [&] { window->done(kGaveUp); });
    QTimer::singleShot(0, window.get(), [&] {
      window->ShowStatus(Report(Kind::kProgress, "Saving picture 3 of 12 into /p", 2, 12, 3));
      window->close();
      checked = true;
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(stops, 1);
      EXPECT_EQ(window->status_line()->text(), "Stopping after picture 3");
      EXPECT_FALSE(FindControl<QPushButton>(*window, kExitButtonId)->isEnabled());
      EXPECT_FALSE(FindControl<QPushButton>(*window, kDownloadButtonId)->isEnabled());
      if (close_twice) {
        window->close();
        return;
      }
      // The picture being saved is saved; the text stays; then the download tells its end.
      SendFromWorker(*window, {Report(Kind::kProgress, "", 3, 12, 3)});
      QTest::qWait(20);
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(window->status_line()->text(), "Stopping after picture 3");
      SendFromWorker(*window, {Report(Kind::kResult, "Download stopped after picture 3.")});
    });
    EXPECT_EQ(window->exec(), QDialog::Rejected);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stops, 1);
  }
}

TEST_F(MainDlgTest, ClosingWithoutADownloadRunningClosesAtOnce) {
  int stops = 0;
  auto window = Window({.status_line = true, .stop_download = [&] { ++stops; }});
  QTimer::singleShot(0, window.get(), [&] {
    // A download that has ended no longer holds the window.
    window->ShowStatus(Report(Kind::kProgress, "Saving picture 1 of 1 into /p", 0, 1, 1));
    window->ShowStatus(Report(Kind::kResult, "Saved 1 picture into /p; the card was cleared"));
    window->close();
  });
  EXPECT_EQ(window->exec(), QDialog::Rejected);
  EXPECT_EQ(stops, 0);
}

}  // namespace
}  // namespace veltrop::ui
