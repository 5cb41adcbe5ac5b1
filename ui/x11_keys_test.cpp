// The main window's keys as a user presses them: real X key events (xdotool, through XTEST) on
// a virtual X server (Xvfb) of the test's own, to the window shown on Qt's X11 platform.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/about_dlg.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/test_x_server.h"

namespace veltrop::ui {
namespace {

// Which keys came to the program, by their release (a press may be taken by a shortcut).
class KeySpy : public QObject {
 public:
  std::set<int> released;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      released.insert(static_cast<QKeyEvent*>(event)->key());
    }
    return QObject::eventFilter(watched, event);
  }
};

class X11KeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer();
    if (!server_->ok()) return;
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    TestApplication();
  }
  static void TearDownTestSuite() {
    // The application stays (it is made once per program); its display goes with the server.
  }

  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << server_->error();
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
    qApp->installEventFilter(&spy_);
    window_ = std::make_unique<CMainDlg>(
        camera_, receiver_, [this](std::string c) { posted_.push_back(c); },
        WindowOptions{.status_line = true});
    QObject::connect(window_.get(), &QDialog::finished, [this](int result) { result_ = result; });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    Focus();
  }
  void TearDown() override {
    qApp->removeEventFilter(&spy_);
    window_.reset();
  }

  // Gives the window the X input focus (there is no window manager to give it).
  void Focus() {
    ASSERT_TRUE(server_->Xdotool({"windowfocus", "--sync", std::to_string(window_->winId())}))
        << server_->error();
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == window_.get(); }))
        << "the window did not become active";
  }
  // Presses and releases `keys` (xdotool's names) and waits until the program has seen `key`
  // released.
  void Press(const std::string& keys, int key) {
    spy_.released.clear();
    ASSERT_TRUE(server_->Xdotool({"key", keys})) << server_->error();
    ASSERT_TRUE(WaitUntil([&] { return spy_.released.contains(key); }))
        << keys << " never reached the program";
    QCoreApplication::processEvents();
  }
  // Runs `act` and, once `opened()` holds inside what it opened (a menu's or a dialog's own
  // loop), presses Esc there; true when it opened and closed again. A slow program may show the
  // popup before it takes the keyboard, so an Esc that came too soon is pressed again while the
  // popup stays open, up to 50 times, and then the test fails rather than wait in that loop.
  bool OpensAndCloses(const std::function<void()>& act, const std::function<bool()>& opened) {
    bool seen = false;
    int ticks_open = 0;
    int presses = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!opened()) return;
      seen = true;
      if (ticks_open++ % 25 != 0) return;
      if (presses++ == 50) {
        // Never closed by Esc: fail, and end its loop so that the test ends.
        ADD_FAILURE() << "Esc did not close what opened";
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      EXPECT_TRUE(server_->Xdotool({"key", "Escape"})) << server_->error();
    });
    watch.start();
    act();
    const bool closed = WaitUntil([&] { return seen && !opened(); });
    watch.stop();
    return seen && closed;
  }

  static XServer* server_;
  KeySpy spy_;
  FakeCameraLink camera_;
  FakeReceiverLink receiver_;
  std::vector<std::string> posted_;
  std::unique_ptr<CMainDlg> window_;
  int result_ = -1;  // none yet
};

XServer* X11KeysTest::server_ = nullptr;

TEST_F(X11KeysTest, ReturnEnterAndEscNeverEndTheWindowButCtrlQDoes) {
  // A download runs: a stray key must not end it.
  StatusReport progress;
  progress.kind = StatusReport::Kind::kProgress;
  progress.done = 1;
  progress.total = 12;
  window_->ShowStatus(progress);
  // The focus starts in the "Id:" field.
  EXPECT_EQ(QApplication::focusWidget(), FindControl<QLineEdit>(*window_, kIdFieldId));
  struct Case {
    const char* keys;
    int key;
  };
  const Case cases[] = {
      {"Return", Qt::Key_Return}, {"KP_Enter", Qt::Key_Enter}, {"Escape", Qt::Key_Escape}};
  for (int focus : {kIdFieldId, kExitButtonId}) {
    FindControl<QWidget>(*window_, focus)->setFocus();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.keys << " on control " << focus);
      Press(c.keys, c.key);
      EXPECT_TRUE(window_->isVisible());
      EXPECT_EQ(result_, -1);
    }
  }
  EXPECT_TRUE(posted_.empty());
  // Space on Exit would end it; Ctrl+Q does, from anywhere.
  FindControl<QWidget>(*window_, kIdFieldId)->setFocus();
  Press("ctrl+q", Qt::Key_Q);
  ASSERT_TRUE(WaitUntil([this] { return result_ != -1; })) << "Ctrl+Q did not end the window";
  EXPECT_EQ(result_, QDialog::Accepted);
}

TEST_F(X11KeysTest, MenuKeyAndShiftF10OpenTheMenuAndF1About) {
  for (const char* keys : {"Menu", "shift+F10"}) {
    SCOPED_TRACE(keys);
    EXPECT_TRUE(OpensAndCloses(
        [&] {
          ASSERT_TRUE(server_->Xdotool({"key", keys})) << server_->error();
        },
        [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    Focus();
  }
  EXPECT_TRUE(OpensAndCloses(
      [&] {
        ASSERT_TRUE(server_->Xdotool({"key", "F1"})) << server_->error();
      },
      [] { return qobject_cast<CAboutDlg*>(QApplication::activeModalWidget()) != nullptr; }));
  // Esc ended the About box, not the window.
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(result_, -1);
}

}  // namespace
}  // namespace veltrop::ui
