// The command tree of the main window: its items and state images, and learning keys through the
// waiting dialog, with a fake receiver that the test plays as the receiver worker (the real
// receiver learns with the window in app/window_links_test.cpp).
#include "ui/command_tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/test_tree_driver.h"
#include "ui/waiting_dlg.h"

namespace veltrop::ui {
namespace {

// Tree rows.
constexpr int kTakePictureRow = 0;
constexpr int kZoomPlusRow = 1;
constexpr int kFlushCardRow = 3;

// The window alone, with a receiver that found no port.
class CommandTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
  std::unique_ptr<CMainDlg> Window() {
    return std::make_unique<CMainDlg>(camera_, receiver_, [](std::string) {});
  }

  FakeCameraLink camera_;
  FakeReceiverLink receiver_;
};

TEST_F(CommandTreeTest, TheFortyEightItemsInOrderWithTheirCommands) {
  struct Want {
    const char* label;
    const char* command;
  };
  const Want want[] = {
      {"Take picture", "TAKE"},
      {"Zoom +", "ZOOMP"},
      {"Zoom -", "ZOOMM"},
      {"Flush card", "FLUSH"},
      {"Light source Auto", "LSRC 0"},
      {"Light source Daylight", "LSRC 1"},
      {"Light source Overcast", "LSRC 2"},
      {"Light source Tungsten", "LSRC 3"},
      {"Light source Fluorescent", "LSRC 4"},
      {"Light source Flash", "LSRC 5"},
      {"Light source White preset", "LSRC 6"},
      {"Flash Auto", "FLASH 0"},
      {"Flash On", "FLASH 1"},
      {"Flash Off", "FLASH 2"},
      {"Flash Red eye reduct", "FLASH 3"},
      {"Focus Macro", "FOCUS 1"},
      {"Focus Normal", "FOCUS 2"},
      {"Focus Infinity", "FOCUS 3"},
      {"Change color mode", "CMODE"},
      {" Normal", "CMODE 0"},
      {" Black&White", "CMODE 1"},
      {" Sepia", "CMODE 2"},
      {"Change resolution", "RES"},
      {"  640x480 Norm", "RES 1"},
      {"  640x480 High", "RES 4"},
      {" 1024x768 Norm", "RES 5"},
      {" 1024x768 High", "RES 6"},
      {" 1280x960 Norm", "RES 7"},
      {" 1280x960 High", "RES 8"},
      {"1600x1200 Norm", "RES 9"},
      {"1600x1200 High", "RES 10"},
      {"2048x1536 Norm", "RES 2"},
      {"2048x1536 High", "RES 3"},
      {"  640x480 TIFF", "RES 33"},
      {" 1024x768 TIFF", "RES 34"},
      {" 1280x960 TIFF", "RES 35"},
      {"1600x1200 TIFF", "RES 36"},
      {"2048x1536 TIFF", "RES 37"},
      {"Change ISO", "ISO"},
      {"ISO AUTO", "ISO 0"},
      {"ISO 100", "ISO 1"},
      {"ISO 200", "ISO 2"},
      {"ISO 400", "ISO 3"},
      {"Beeper Off", "BEEP 0"},
      {"Beeper Low", "BEEP 1"},
      {"Beeper High", "BEEP 2"},
      {"Audio On", "AUDIO 1"},
      {"Audio Off", "AUDIO 2"},
  };
  auto window = Window();
  window->show();
  QTreeWidget* tree = window->command_tree().widget();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(std::size(want)));
  EXPECT_EQ(window->command_tree().command_table_size(), std::size(want));
  const uint32_t first = ItemId(*tree->topLevelItem(0));
  EXPECT_EQ(LastItemId(), first + 47);
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    SCOPED_TRACE(i);
    QTreeWidgetItem* item = tree->topLevelItem(i);
    EXPECT_EQ(item->text(0).toStdString(), want[i].label);
    EXPECT_EQ(item->childCount(), 0);
    EXPECT_EQ(ItemId(*item), first + static_cast<uint32_t>(i));
    EXPECT_EQ(StateImage(*item), kStateAdded);
    EXPECT_FALSE(item->icon(0).isNull());
    const std::string* command = window->command_tree().CommandFor(ItemId(*item));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(*command, want[i].command);
  }
}

TEST_F(CommandTreeTest, ItemIdsGoOnAcrossWindowsAndTheTableEmptiesAtTheEnd) {
  auto first = Window();
  first->show();
  const uint32_t last_of_first = ItemId(*first->command_tree().widget()->topLevelItem(47));
  first->close();
  EXPECT_EQ(first->command_tree().command_table_size(), 0u);
  // The items go with the window.
  EXPECT_EQ(first->command_tree().widget()->topLevelItemCount(), 48);

  auto second = Window();
  second->show();
  EXPECT_EQ(ItemId(*second->command_tree().widget()->topLevelItem(0)), last_of_first + 1);
  EXPECT_EQ(*second->command_tree().CommandFor(last_of_first + 1), "TAKE");
  // The table is keyed by the low 16 bits of the id.
  EXPECT_EQ(second->command_tree().CommandFor(last_of_first + 1 + 0x10000),
            second->command_tree().CommandFor(last_of_first + 1));
}

TEST_F(CommandTreeTest, StateImagesAreCutFromTheStripWithWhiteTransparent) {
  const std::vector<QIcon> images = LoadStateImages();
  ASSERT_EQ(images.size(), static_cast<size_t>(kStateImageCount));
  auto at = [&](int n, int x, int y) {
    return images[static_cast<size_t>(n)]
        .pixmap(kStateImageWidth, kStateImageWidth)
        .toImage()
        .pixel(x, y);
  };
  struct Case {
    int image, x, y;
    QRgb want;
  };
  const Case cases[] = {
      {0, 0, 0, 0x00000000},   {0, 1, 0, 0x00000000},  // shows nothing at all
      {1, 0, 0, 0xFFC0C0C0},   {1, 1, 1, 0xFF808080}, {1, 12, 12, 0xFF808080},
      {1, 2, 2, 0xFFC0C0C0},   {1, 3, 3, 0xFF008000}, {1, 5, 5, 0xFF008000},  // no diagonal
      {1, 10, 10, 0xFF008000}, {2, 3, 3, 0xFF00FF00}, {2, 5, 5, 0x00000000},  // diagonal: white
      {2, 10, 3, 0xFF00FF00},  {3, 4, 3, 0xFFFF0000}, {4, 4, 3, 0xFFFFFF00},
      {4, 9, 9, 0x00000000},   {5, 7, 7, 0x00000000}, {6, 0, 0, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image << " " << c.x << "," << c.y);
    const QRgb got = at(c.image, c.x, c.y);
    if (qAlpha(c.want) == 0) {
      EXPECT_EQ(qAlpha(got), 0);
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST_F(CommandTreeTest, TreeLooksAsItShould) {
  auto window = Window();
  window->show();
  QTreeWidget* tree = window->command_tree().widget();
  EXPECT_EQ(tree->palette().color(QPalette::Base), tree->palette().color(QPalette::Button));
  EXPECT_EQ(tree->palette().color(QPalette::Inactive, QPalette::Highlight),
            tree->palette().color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(tree->dragDropMode(), QAbstractItemView::NoDragDrop);
  EXPECT_EQ(tree->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(tree->iconSize(), QSize(kStateImageWidth, kStateImageWidth));
}

// A selected item's state image keeps its colours: the fill of image 2 is pure green on the
// screen (the style's selected look would tint it with the highlight colour).
TEST_F(CommandTreeTest, ASelectedItemsStateImageIsDrawnUnchanged) {
  auto window = Window();
  window->show();
  QTreeWidget* tree = window->command_tree().widget();
  QTreeWidgetItem* item = tree->topLevelItem(kZoomPlusRow);
  SetStateImage(*item, kStateLearnt, LoadStateImages());
  tree->setCurrentItem(item);
  ASSERT_TRUE(item->isSelected());
  const QRect row = tree->visualItemRect(item);
  const QImage shot = tree->viewport()->grab(row).toImage();
  // Image 2's fill: 8 by 8 pixels less the 6 of its white diagonal.
  int green = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) green += (shot.pixel(x, y) & 0xFFFFFF) == 0x00FF00;
  }
  EXPECT_EQ(green, 58);
  EXPECT_EQ(StateImage(*tree->topLevelItem(kZoomPlusRow)), kStateLearnt);
}

// The window with a fake receiver at COM1, which the test plays as the receiver worker: it binds
// a key while the waiting dialog is open and asks the window to end it, or the user dismisses it.
class LearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    window_ = std::make_unique<CMainDlg>(camera_, receiver_, [](std::string) {});
    window_->show();  // starts the receiver as its last step
    tree_ = window_->command_tree().widget();
    ASSERT_NE(tree_, nullptr);
    ASSERT_EQ(receiver_.Calls(), std::vector<std::string>{"StartReceiving"});
    receiver_.ClearCalls();
  }
  void TearDown() override { window_.reset(); }

  void SetProg(bool ticked) { ui::SetProg(*window_, ticked); }
  // Double-clicks `row`; while the waiting dialog is open (and the receiver learning) runs
  // `in_dialog` once. Returns whether a waiting dialog opened.
  bool DoubleClick(int row, const std::function<void(CWaitingDlg&)>& in_dialog) {
    return DoubleClickTreeRow(
        *tree_, row, [this] { return receiver_.LearnDialog() != kNoLearnDialog; }, in_dialog);
  }
  bool DoubleClickAt(QPoint where, const std::function<void(CWaitingDlg&)>& in_dialog) {
    return DoubleClickTreeAt(
        *tree_, where, [this] { return receiver_.LearnDialog() != kNoLearnDialog; }, in_dialog);
  }
  // The receiver worker's part of a learn: binds a key, leaving `displaced` as the command the
  // key had, and asks the window, from its own thread, to end the dialog with 0.
  void BindKey(const std::string& displaced) {
    std::thread worker([&] {
      const LearnDialogHandle dialog = receiver_.BindKey(displaced);
      ASSERT_NE(dialog, kNoLearnDialog);
      window_->EndLearnDialog(dialog, 0);
    });
    worker.join();
  }
  // Learns a key for `row` that was bound to `displaced` before ("---": none was learnt yet).
  void Learn(int row, const std::string& displaced) {
    ASSERT_TRUE(DoubleClick(row, [&](CWaitingDlg&) { BindKey(displaced); }));
  }
  std::vector<int> Images() { return StateImages(*tree_); }
  std::vector<int> ImagesWith(std::initializer_list<std::pair<int, int>> rows) {
    return StateImagesWith(rows);
  }

  FakeCameraLink camera_;
  FakeReceiverLink receiver_{1};
  std::unique_ptr<CMainDlg> window_;
  QTreeWidget* tree_ = nullptr;
};

TEST_F(LearningTest, AKeyLearntForAnItemMarksOnlyThatItem) {
  SetProg(true);
  Learn(kZoomPlusRow, "---");  // names no item
  EXPECT_EQ(Images(), ImagesWith({{kZoomPlusRow, kStateLearnt}}));
  // The command first, then the dialog's handle; the displaced command read once learnt.
  EXPECT_EQ(receiver_.Calls(),
            (std::vector<std::string>{"SetCommandBeingLearnt ZOOMP", "PublishLearnDialog",
                                      "DisplacedCommand"}));
  EXPECT_EQ(receiver_.LearnDialog(), kNoLearnDialog);
}

TEST_F(LearningTest, AKeyTakenFromAnotherCommandMarksThatCommandsItem) {
  SetProg(true);
  Learn(kTakePictureRow, "---");
  Learn(kZoomPlusRow, "TAKE");
  EXPECT_EQ(Images(),
            ImagesWith({{kTakePictureRow, kStateDisplaced}, {kZoomPlusRow, kStateLearnt}}));
  EXPECT_EQ(receiver_.Count("ClearDisplacedCommand"), 1);  // cleared once marked
  EXPECT_EQ(receiver_.Calls().back(), "ClearDisplacedCommand");

  // The same key again for the same item: no item is newly marked as displaced.
  Learn(kZoomPlusRow, "");
  EXPECT_EQ(Images(),
            ImagesWith({{kTakePictureRow, kStateDisplaced}, {kZoomPlusRow, kStateLearnt}}));
  EXPECT_EQ(receiver_.Count("ClearDisplacedCommand"), 1);

  // Another key, then one learnt over it for a third item.
  Learn(kFlushCardRow, "");
  Learn(kTakePictureRow, "FLUSH");
  EXPECT_EQ(Images(), ImagesWith({{kTakePictureRow, kStateLearnt},
                                  {kZoomPlusRow, kStateLearnt},
                                  {kFlushCardRow, kStateDisplaced}}));
  EXPECT_EQ(receiver_.Count("ClearDisplacedCommand"), 2);

  // A command that no item runs (a line edited into the key file) marks nothing and stays.
  Learn(kFlushCardRow, "ZOOM 40");
  EXPECT_EQ(Images(), ImagesWith({{kTakePictureRow, kStateLearnt},
                                  {kZoomPlusRow, kStateLearnt},
                                  {kFlushCardRow, kStateLearnt}}));
  EXPECT_EQ(receiver_.Count("ClearDisplacedCommand"), 2);
}

TEST_F(LearningTest, EscResetsTheImageAndCancelsTheLearning) {
  SetProg(true);
  Learn(kTakePictureRow, "---");
  ASSERT_EQ(StateImage(*tree_->topLevelItem(kTakePictureRow)), kStateLearnt);
  receiver_.ClearCalls();
  ASSERT_TRUE(DoubleClick(kTakePictureRow,
                          [](CWaitingDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }));
  EXPECT_EQ(Images(), ImagesWith({}));
  EXPECT_EQ(receiver_.LearnDialog(), kNoLearnDialog);
  // Learning ended without a key: nothing displaced to look for.
  EXPECT_EQ(receiver_.Calls(), (std::vector<std::string>{"SetCommandBeingLearnt TAKE",
                                                         "PublishLearnDialog", "CancelLearning"}));
}

TEST_F(LearningTest, AKeyBoundJustBeforeTheDialogIsDismissedCountsAsLearnt) {
  SetProg(true);
  ASSERT_TRUE(DoubleClick(kZoomPlusRow, [&](CWaitingDlg& dialog) {
    // The worker binds the key; its request to end the dialog never arrives before the user's
    // Esc.
    ASSERT_NE(receiver_.BindKey("TAKE"), kNoLearnDialog);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  }));
  EXPECT_EQ(Images(),
            ImagesWith({{kTakePictureRow, kStateDisplaced}, {kZoomPlusRow, kStateLearnt}}));
  EXPECT_EQ(receiver_.Calls(), (std::vector<std::string>{
                                   "SetCommandBeingLearnt ZOOMP", "PublishLearnDialog",
                                   "CancelLearning", "DisplacedCommand", "ClearDisplacedCommand"}));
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
  EXPECT_TRUE(receiver_.Calls().empty());  // the receiver is not asked to learn
  // Ticked without a click: the handler pulls the box itself.
  FindControl<QCheckBox>(*window_, kProgCheckId)->setChecked(true);
  Learn(kZoomPlusRow, "---");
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
  ASSERT_TRUE(DoubleClickAt(below, [&](CWaitingDlg&) { BindKey("---"); }));
  EXPECT_EQ(Images(), ImagesWith({{40, kStateLearnt}}));
  EXPECT_EQ(receiver_.command_being_learnt(), "ISO 1");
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
    EXPECT_EQ(receiver_.LearnDialog(), kNoLearnDialog);
  }
  EXPECT_TRUE(receiver_.Calls().empty());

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
    const char* command;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, kZoomPlusRow, "ZOOMP"},
      {Qt::Key_Enter, Qt::KeypadModifier, kFlushCardRow, "FLUSH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    while (tree_->currentItem() != tree_->topLevelItem(c.row)) QTest::keyClick(tree_, Qt::Key_Down);
    bool opened = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (opened || receiver_.LearnDialog() == kNoLearnDialog) return;
      if (qobject_cast<CWaitingDlg*>(QApplication::activeModalWidget()) == nullptr) return;
      opened = true;
      BindKey("---");
    });
    poll.start();
    QTest::keyClick(tree_, c.key, c.modifiers);
    poll.stop();
    EXPECT_TRUE(opened);
    EXPECT_EQ(receiver_.command_being_learnt(), c.command);
    EXPECT_EQ(StateImage(*tree_->topLevelItem(c.row)), kStateLearnt);
    EXPECT_TRUE(window_->isVisible());
  }
}

}  // namespace
}  // namespace veltrop::ui
