// The window's ways into the shooting modes: the tree's items (only where settings may be
// edited) and the time-lapse row (--desktop).
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/live_view_window.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/test_pictures.h"
#include "vocabulary/command_parser.h"
#include "vocabulary/shooting_items.h"

namespace veltrop::ui {
namespace {

class ShootingControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
  std::unique_ptr<CMainDlg> Window(WindowOptions options) {
    auto window = std::make_unique<CMainDlg>(
        camera_, receiver_, [this](std::string command) { posted_.push_back(std::move(command)); },
        std::move(options));
    window->show();
    return window;
  }
  FakeCameraLink camera_;
  FakeReceiverLink receiver_;
  std::vector<std::string> posted_;
};

TEST_F(ShootingControlsTest, TheTreeHasTheShootingItemsOnlyWhereSettingsMayBeEdited) {
  std::unique_ptr<CMainDlg> plain = Window({});
  QTreeWidget* tree = FindControl<QTreeWidget>(*plain, kCommandTreeId);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->topLevelItemCount(), 48);
  plain.reset();

  std::unique_ptr<CMainDlg> editing = Window({.edit_settings = true});
  tree = FindControl<QTreeWidget>(*editing, kCommandTreeId);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 54);
  EXPECT_EQ(tree->topLevelItem(48)->text(0).toStdString(), "Time-lapse every second");
  EXPECT_EQ(tree->topLevelItem(51)->text(0).toStdString(), "Stop time-lapse");
  // Each item's command is one people's text may hold (the key file, a learnt key).
  for (const CommandItem& item : ShootingItems()) {
    EXPECT_TRUE(ParseCommand(item.command).command) << item.command;
  }
}

TEST_F(ShootingControlsTest, TheTimeLapseRowPostsStartAndStop) {
  std::unique_ptr<CMainDlg> without = Window({});
  const int plain_height = without->height();
  EXPECT_EQ(without->findChild<QWidget*>(QStringLiteral("time-lapse")), nullptr);
  without.reset();

  std::unique_ptr<CMainDlg> window = Window({.time_lapse_control = true});
  EXPECT_GT(window->height(), plain_height);
  auto* interval = window->findChild<QDoubleSpinBox*>(QStringLiteral("time-lapse-interval"));
  auto* count = window->findChild<QSpinBox*>(QStringLiteral("time-lapse-count"));
  auto* start = window->findChild<QPushButton*>(QStringLiteral("time-lapse-start"));
  auto* stop = window->findChild<QPushButton*>(QStringLiteral("time-lapse-stop"));
  ASSERT_TRUE(interval && count && start && stop);
  interval->setValue(2.5);
  count->setValue(10);
  start->click();
  count->setValue(0);       // until stopped
  interval->setValue(0.2);  // below the shortest: the box holds 0.5
  start->click();
  stop->click();
  EXPECT_EQ(posted_, std::vector<std::string>({"INTERVAL 2.5 10", "INTERVAL 0.5", "INTERVAL 0"}));
}

// --focus-view: the live view window opens with the main window, peaking and histogram on, and
// the camera's pictures reach it as they reach the small frame.
TEST_F(ShootingControlsTest, TheFocusViewOpensAndShowsTheCamerasPictures) {
  std::unique_ptr<CMainDlg> window = Window({.focus_view = true});
  QCoreApplication::processEvents();
  auto* live = dynamic_cast<CLiveViewWindow*>([] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("live-view-window")) return w;
    }
    return static_cast<QWidget*>(nullptr);
  }());
  ASSERT_NE(live, nullptr);
  EXPECT_TRUE(live->isVisible());
  EXPECT_TRUE(live->findChild<QCheckBox*>(QStringLiteral("focus-peaking"))->isChecked());
  std::thread([this] { ASSERT_TRUE(camera_.DeliverPreview(TestBmp(64, 48, 3))); }).join();
  QDeadlineTimer limit(10000);
  while (live->shown().isNull() && !limit.hasExpired()) QCoreApplication::processEvents();
  EXPECT_EQ(live->shown().size(), QSize(64, 48));
}

}  // namespace
}  // namespace veltrop::ui
