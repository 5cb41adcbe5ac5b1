// The main window over the real camera layer and the real receiver, through the adapters that
// the application hands it (camera_link_adapter.h, receiver_link_adapter.h): the simulated
// camera's log shows the library calls the window causes, and learning runs with the real
// receiver worker on a simulated receiver.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_link_adapter.h"
#include "app/receiver_link_adapter.h"
#include "camera/camera.h"
#include "camsim/camsim.h"
#include "receiver/ir_receiver.h"
#include "receiver/lircd_source.h"
#include "receiver/receiver_worker.h"
#include "testing/com_ports.h"
#include "testing/simulated_receiver.h"
#include "ui/command_tree.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/keys_dlg.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_tree_driver.h"
#include "ui/waiting_dlg.h"

namespace veltrop {
namespace {

using namespace ui;  // the window's names
using testkit::Frame;

std::vector<std::string> Ops(const std::vector<camsim::Call>& calls) {
  std::vector<std::string> ops;
  for (const camsim::Call& call : calls) ops.push_back(call.op);
  return ops;
}

int CallsOf(const std::string& op) {
  int n = 0;
  for (const camsim::Call& call : camsim::Calls()) n += call.op == op;
  return n;
}

// The window on the real camera, connected over USB, and a receiver that tries no port.
class CameraLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    camsim::Reset();
    ASSERT_TRUE(camera_.IsBound());
  }
  void TearDown() override {
    window_.reset();
    camsim::Reset();
  }
  void Open() {
    window_ = std::make_unique<CMainDlg>(camera_link_, receiver_link_, [this](std::string command) {
      posted_.push_back(std::move(command));
    });
    window_->show();
    // The window reads nothing itself: the camera worker's first turn does, and the window
    // fills its fields once it hears so.
    if (camera_.State().connected) {
      EXPECT_FALSE(receiver_.TakeStartForTesting());
    }
    std::thread worker([this] { camera_.scheduler().RunOnce(); });
    worker.join();
    QCoreApplication::sendPostedEvents();
  }
  std::string Text(int id) { return FindControl<QLineEdit>(*window_, id)->text().toStdString(); }
  // Runs the posted commands as the camera worker does, on a thread of its own, and hands the
  // window what they queued.
  void RunPosted() {
    std::thread worker([this] {
      for (const std::string& command : posted_) camera_.Execute(command);
    });
    worker.join();
    posted_.clear();
    QCoreApplication::sendPostedEvents();
  }

  CCamera camera_;
  CCameraLinkAdapter camera_link_{camera_};
  CIrReceiver receiver_{9};  // a port number outside 0 to 4: no port is tried
  CReceiverLinkAdapter receiver_link_{receiver_};
  std::unique_ptr<CMainDlg> window_;
  std::vector<std::string> posted_;
};

// Shown, the window reads the camera with the one refresh, in its fixed order, and shows what it
// read; a camera that is not connected is not read at all.
TEST_F(CameraLinkTest, TheWindowReadsAConnectedCameraOnceWhenItIsShown) {
  // The calls of one refresh, as the camera layer makes them.
  ASSERT_EQ(camera_.Connect(CCamera::kUsbPort), 0);
  camsim::ClearCalls();
  camera_.RefreshAll();
  const std::vector<std::string> refresh = Ops(camsim::Calls());
  ASSERT_FALSE(refresh.empty());

  ASSERT_TRUE(camsim::SetValue("battery", 87));
  ASSERT_TRUE(camsim::SetValue("picture_count", 3));
  ASSERT_TRUE(camsim::SetText("cam_type", "type text"));
  camsim::ClearCalls();
  Open();
  EXPECT_EQ(Ops(camsim::Calls()), refresh);
  EXPECT_EQ(Text(kBatteryFieldId), "87%");
  EXPECT_EQ(Text(kFramesTakenFieldId), "3");
  EXPECT_EQ(Text(kCameraTypeFieldId), "type text");
  EXPECT_TRUE(receiver_.TakeStartForTesting());  // the receiver started as the last step
  EXPECT_TRUE(posted_.empty());
  // Its buttons only post; the camera is left to the worker.
  camsim::ClearCalls();
  QTest::mouseClick(FindControl<QPushButton>(*window_, kTakePicButtonId), Qt::LeftButton);
  EXPECT_EQ(posted_, std::vector<std::string>{"TAKE"});
  EXPECT_TRUE(camsim::Calls().empty());
  // The run's end stops the receiver.
  window_->reject();
  EXPECT_TRUE(receiver_.TakeStop());
}

TEST_F(CameraLinkTest, ACameraThatIsNotConnectedIsNotRead) {
  camsim::SetPortAnswer(0);
  ASSERT_EQ(camera_.Connect(CCamera::kUsbPort), 0);
  ASSERT_EQ(camera_.State().connected, 0);
  camsim::ClearCalls();
  Open();
  EXPECT_TRUE(camsim::Calls().empty());
  EXPECT_EQ(Text(kFramesTakenFieldId), "Not available.");
}

// "TAKEP" reads picture 0 on the camera worker and hands it through the window's sink; once the
// window is gone, the camera has no sink and reads no picture.
TEST_F(CameraLinkTest, APreviewReachesTheWindowThroughTheSinkItSetsAndClears) {
  ASSERT_EQ(camera_.Connect(CCamera::kUsbPort), 0);
  Open();
  const std::vector<uint8_t> bytes = camsim::MakeBmp(160, 120, 3);
  camsim::SetPreview(bytes);
  QTest::mouseClick(FindControl<QPushButton>(*window_, kTakePreviewButtonId), Qt::LeftButton);
  ASSERT_EQ(posted_, std::vector<std::string>{"TAKEP"});
  camsim::ClearCalls();
  RunPosted();
  ASSERT_TRUE(WaitUntil([&] { return !window_->preview().picture().isNull(); }));
  EXPECT_EQ(CallsOf("get_picture_size"), 1);
  EXPECT_EQ(CallsOf("get_picture_buffer"), 1);
  EXPECT_EQ(window_->preview().picture(), DecodePreview(bytes.data(), bytes.size()));

  window_.reset();
  camsim::ClearCalls();
  camera_.Execute("TAKEP");
  EXPECT_EQ(Ops(camsim::Calls()), (std::vector<std::string>{"get_color_bal", "take_preview"}));
}

TEST_F(CameraLinkTest, AnAbsurdPictureSizeGivesNoPictureAndReadsNoBytes) {
  ASSERT_EQ(camera_.Connect(CCamera::kUsbPort), 0);
  Open();
  const int32_t sizes[] = {0, -1, INT32_MIN, static_cast<int32_t>(CCamera::kMaxPreviewBytes + 1),
                           INT32_MAX};
  for (int32_t size : sizes) {
    SCOPED_TRACE(size);
    camsim::ClearFailure("get_picture_size");
    camsim::SetPreview(camsim::MakeBmp(16, 16, 2));
    posted_ = {"TAKEP"};
    RunPosted();
    ASSERT_TRUE(WaitUntil([&] { return !window_->preview().picture().isNull(); }));
    camsim::SetFailure("get_picture_size", size);
    camsim::ClearCalls();
    posted_ = {"TAKEP"};
    RunPosted();
    ASSERT_TRUE(WaitUntil([&] { return window_->preview().picture().isNull(); }));
    EXPECT_EQ(CallsOf("get_picture_size"), 1);
    EXPECT_EQ(CallsOf("get_picture_buffer"), 0);
  }
}

// The keys dialog lists the receiver's bindings, an lircd key by its names, and forgets through
// the receiver.
TEST_F(CameraLinkTest, TheKeysDialogListsAndForgetsTheReceiversBindings) {
  const std::string ok(LircdKeyEvent("mceusb", "KEY_OK").Code());
  receiver_.SetKeyMap({{"4A0B0C0D0000", "FLASH 2"}, {ok, "RES 37"}});
  receiver_.SetKeyNames({{ok, {"mceusb", "KEY_OK"}}});
  WindowOptions options;
  options.bound_commands = {"FLASH 2", "RES 37"};
  options.forget_key = [this](const std::string& code) { return receiver_.ForgetKey(code); };
  window_ = std::make_unique<CMainDlg>(
      camera_link_, receiver_link_, [](std::string) {}, std::move(options));
  window_->show();
  bool seen = false;
  QTimer::singleShot(0, [&] {
    CKeysDlg* dialog = window_->key_list()->dialog();
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> rows;
    for (int row = 0; row < dialog->table()->rowCount(); ++row) {
      rows.push_back(
          (dialog->table()->item(row, 0)->text() + " | " + dialog->table()->item(row, 1)->text())
              .toStdString());
    }
    const std::vector<std::string> serial_first = {"4A0B0C0D0000 | Flash Off",
                                                   "KEY_OK on mceusb | 2048x1536 TIFF"};
    const std::vector<std::string> lircd_first = {serial_first[1], serial_first[0]};
    EXPECT_EQ(rows, ok < "4A0B0C0D0000" ? lircd_first : serial_first);
    seen = true;
    dialog->reject();
  });
  window_->OnSysCommand(CMainDlg::kKeysCommand);
  EXPECT_TRUE(seen);
  EXPECT_EQ(window_->key_list()->ForgetKeysOf("RES 37"), 1);
  EXPECT_EQ(receiver_.KeyMapSnapshot(),
            (std::map<std::string, std::string>{{"4A0B0C0D0000", "FLASH 2"}}));
}

constexpr Frame kKeyA = {0x01, 0x02, 0x03, 0x04, 0x55, 0x66};
constexpr Frame kKeyB = {0x4A, 0x0B, 0x0C, 0x0D, 0x00, 0x00};

// Tree rows.
constexpr int kTakePictureRow = 0;
constexpr int kZoomPlusRow = 1;
constexpr int kFlushCardRow = 3;

// The window with the real receiver worker on a simulated receiver at COM1, through the adapter.
class LearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    camsim::Reset();
    ASSERT_TRUE(device_.ok());
    testkit::PointAllComPortsNowhere();
    testkit::PointComPort(1, device_.device_path());
    receiver_ = std::make_unique<CIrReceiver>(1);
    ASSERT_EQ(receiver_->PortFound(), 1);
    receiver_link_ = std::make_unique<CReceiverLinkAdapter>(*receiver_);
    window_ = std::make_unique<CMainDlg>(camera_link_, *receiver_link_, [](std::string) {});
    window_ref_.Set(window_.get());
    worker_ = std::thread([this] { RunReceiverWorker(*receiver_, window_ref_); });
    window_->show();  // starts the receiver as its last step
    tree_ = window_->command_tree().widget();
    ASSERT_NE(tree_, nullptr);
  }
  void TearDown() override {
    if (worker_.joinable()) {
      receiver_->SignalStop();
      worker_.join();
    }
    window_ref_.Set(nullptr);
    window_.reset();
    testkit::PointAllComPortsNowhere();
  }

  void SetProg(bool ticked) { ui::SetProg(*window_, ticked); }
  // Double-clicks `row`; while the waiting dialog is open (and the receiver learning) runs
  // `in_dialog` once. Returns whether a waiting dialog opened.
  bool DoubleClick(int row, const std::function<void(CWaitingDlg&)>& in_dialog) {
    return DoubleClickTreeRow(
        *tree_, row, [this] { return receiver_->LearnDialog() != kNoLearnDialog; }, in_dialog);
  }
  bool DoubleClickAt(QPoint where, const std::function<void(CWaitingDlg&)>& in_dialog) {
    return DoubleClickTreeAt(
        *tree_, where, [this] { return receiver_->LearnDialog() != kNoLearnDialog; }, in_dialog);
  }
  // Learns `key` for `row`: the key arrives while the waiting dialog is open.
  void Learn(int row, const Frame& key) {
    ASSERT_TRUE(DoubleClick(row, [&](CWaitingDlg&) { ASSERT_TRUE(device_.SendFrame(key)); }));
  }
  // Presses `key` and waits until the receiver has put out `count` commands in all.
  std::vector<std::string> Press(const Frame& key, size_t count) {
    EXPECT_TRUE(device_.SendFrame(key));
    EXPECT_TRUE(WaitUntil([&] { return Output().size() >= count; })) << "waiting for " << count;
    return Output();
  }
  std::vector<std::string> Output() { return receiver_->output_list().Snapshot(); }
  std::vector<int> Images() { return StateImages(*tree_); }
  std::vector<int> ImagesWith(std::initializer_list<std::pair<int, int>> rows) {
    return StateImagesWith(rows);
  }

  testkit::SimulatedReceiver device_;
  CCamera camera_;
  CCameraLinkAdapter camera_link_{camera_};
  std::unique_ptr<CIrReceiver> receiver_;
  std::unique_ptr<CReceiverLinkAdapter> receiver_link_;
  std::unique_ptr<CMainDlg> window_;
  MainWindowRef window_ref_;
  std::thread worker_;
  QTreeWidget* tree_ = nullptr;
};

TEST_F(LearningTest, AnUnboundKeyLearntFirstMarksOnlyItsItemAndThenYieldsItsCommand) {
  SetProg(true);
  Learn(kZoomPlusRow, kKeyA);
  EXPECT_EQ(Images(), ImagesWith({{kZoomPlusRow, kStateLearnt}}));
  EXPECT_EQ(receiver_->DisplacedCommand(), "---");  // names no item
  EXPECT_EQ(receiver_->LearnDialog(), kNoLearnDialog);
  EXPECT_EQ(Press(kKeyA, 1), std::vector<std::string>{"ZOOMP"});
}

TEST_F(LearningTest, AKeyTakenFromAnotherCommandMarksThatCommandsItem) {
  SetProg(true);
  Learn(kTakePictureRow, kKeyA);
  Learn(kZoomPlusRow, kKeyA);
  EXPECT_EQ(Images(),
            ImagesWith({{kTakePictureRow, kStateDisplaced}, {kZoomPlusRow, kStateLearnt}}));
  EXPECT_EQ(receiver_->DisplacedCommand(), "");  // cleared once marked

  // The same key again for the same item: no item is newly marked as displaced.
  Learn(kZoomPlusRow, kKeyA);
  EXPECT_EQ(Images(),
            ImagesWith({{kTakePictureRow, kStateDisplaced}, {kZoomPlusRow, kStateLearnt}}));
  EXPECT_EQ(receiver_->DisplacedCommand(), "");

  // Another key, then one learnt over it for a third item.
  Learn(kFlushCardRow, kKeyB);
  Learn(kTakePictureRow, kKeyB);
  EXPECT_EQ(Images(), ImagesWith({{kTakePictureRow, kStateLearnt},
                                  {kZoomPlusRow, kStateLearnt},
                                  {kFlushCardRow, kStateDisplaced}}));
  EXPECT_EQ(Press(kKeyA, 1), std::vector<std::string>{"ZOOMP"});
  EXPECT_EQ(Press(kKeyB, 2), (std::vector<std::string>{"ZOOMP", "TAKE"}));
}

TEST_F(LearningTest, EscResetsTheImageKeepsTheBindingAndTheNextKeyIsCarriedOut) {
  SetProg(true);
  Learn(kTakePictureRow, kKeyA);
  ASSERT_EQ(StateImage(*tree_->topLevelItem(kTakePictureRow)), kStateLearnt);
  ASSERT_TRUE(DoubleClick(kTakePictureRow,
                          [](CWaitingDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }));
  EXPECT_EQ(Images(), ImagesWith({}));
  EXPECT_EQ(receiver_->LearnDialog(), kNoLearnDialog);
  // Not learnt for anything: the key runs the command it had.
  EXPECT_EQ(Press(kKeyA, 1), std::vector<std::string>{"TAKE"});
}

TEST_F(LearningTest, AKeyBoundJustBeforeTheDialogIsDismissedCountsAsLearnt) {
  SetProg(true);
  ASSERT_TRUE(DoubleClick(kZoomPlusRow, [&](CWaitingDlg& dialog) {
    ASSERT_TRUE(device_.SendFrame(kKeyA));
    // Let the worker bind the key; its request to end the dialog cannot arrive before the user's
    // Esc, since this thread handles no events meanwhile.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (receiver_->LearnDialog() != kNoLearnDialog &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QTest::keyClick(&dialog, Qt::Key_Escape);
  }));
  EXPECT_EQ(Images(), ImagesWith({{kZoomPlusRow, kStateLearnt}}));
  EXPECT_EQ(Press(kKeyA, 1), std::vector<std::string>{"ZOOMP"});
}

TEST_F(LearningTest, WithProgClearADoubleClickOpensNothing) {
  bool opened = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<CWaitingDlg*>(QApplication::activeModalWidget())) {
      opened = true;
      d->reject();
    }
  });
  poll.start();
  QTreeWidgetItem* item = tree_->topLevelItem(kZoomPlusRow);
  tree_->setCurrentItem(item);
  QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(item).center());
  QTest::qWait(50);
  poll.stop();
  EXPECT_FALSE(opened);
  EXPECT_EQ(Images(), ImagesWith({}));
  EXPECT_EQ(receiver_->LearnDialog(), kNoLearnDialog);
  // Ticked without a click: the handler pulls the box itself.
  FindControl<QCheckBox>(*window_, kProgCheckId)->setChecked(true);
  Learn(kZoomPlusRow, kKeyA);
  EXPECT_EQ(StateImage(*item), kStateLearnt);
}

TEST_F(LearningTest, ADoubleClickBelowTheLastItemLearnsForTheCurrentItem) {
  SetProg(true);
  tree_->scrollToBottom();
  QTest::qWait(10);
  QTreeWidgetItem* last = tree_->topLevelItem(47);
  const QRect last_rect = tree_->visualItemRect(last);
  const QPoint below(last_rect.center().x(), last_rect.bottom() + 3);
  if (below.y() >= tree_->viewport()->height()) GTEST_SKIP() << "no room below the last item";
  tree_->setCurrentItem(tree_->topLevelItem(40));
  ASSERT_TRUE(DoubleClickAt(below, [&](CWaitingDlg&) { ASSERT_TRUE(device_.SendFrame(kKeyA)); }));
  EXPECT_EQ(Images(), ImagesWith({{40, kStateLearnt}}));
  EXPECT_EQ(Press(kKeyA, 1), std::vector<std::string>{"ISO 1"});
}

// Keyboard only: Tab to "Prog", Space ticks it, Tab to the tree, arrows to the item, Return learns.
// Return, Enter and Space in the tree never reach the default button (Exit).
TEST_F(LearningTest, TheKeyboardAloneLearnsAKeyAndReturnInTheTreeNeverEndsTheWindow) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* prog = FindControl<QCheckBox>(*window_, kProgCheckId);
  const auto tab_to = [&](QWidget* target) { return TabTo(*window_, target); };
  // With "Prog" clear, the keys open nothing and the window stays.
  ASSERT_TRUE(tab_to(tree_));
  QTest::keyClick(tree_, Qt::Key_Home);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    QTest::keyClick(tree_, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTest::qWait(10);
    EXPECT_TRUE(window_->isVisible()) << key;
    EXPECT_EQ(window_->result(), 0) << key;
    EXPECT_EQ(receiver_->LearnDialog(), kNoLearnDialog);
  }

  ASSERT_TRUE(tab_to(prog));
  QTest::keyClick(prog, Qt::Key_Space);
  ASSERT_TRUE(prog->isChecked());
  ASSERT_TRUE(tab_to(tree_));
  QTest::keyClick(tree_, Qt::Key_Home);
  QTest::keyClick(tree_, Qt::Key_Down);  // "Zoom +"
  ASSERT_EQ(tree_->currentItem(), tree_->topLevelItem(kZoomPlusRow));

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int row;
    Frame frame;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, kZoomPlusRow, kKeyA},
      {Qt::Key_Enter, Qt::KeypadModifier, kFlushCardRow, kKeyB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    while (tree_->currentItem() != tree_->topLevelItem(c.row)) QTest::keyClick(tree_, Qt::Key_Down);
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (opened || receiver_->LearnDialog() == kNoLearnDialog) return;
      if (qobject_cast<CWaitingDlg*>(QApplication::activeModalWidget()) == nullptr) return;
      opened = true;
      ASSERT_TRUE(device_.SendFrame(c.frame));
    });
    poll.start();
    QTest::keyClick(tree_, c.key, c.modifiers);
    poll.stop();
    EXPECT_TRUE(opened);
    EXPECT_EQ(StateImage(*tree_->topLevelItem(c.row)), kStateLearnt);
    EXPECT_TRUE(window_->isVisible());
  }
  EXPECT_EQ(Press(kKeyA, 1), std::vector<std::string>{"ZOOMP"});
  EXPECT_EQ(Press(kKeyB, 2), (std::vector<std::string>{"ZOOMP", "FLUSH"}));
}

}  // namespace
}  // namespace veltrop
