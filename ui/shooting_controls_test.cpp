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

#include <algorithm>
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

// The top-level items' labels, in order.
std::vector<std::string> TopLevelLabels(CMainDlg& window) {
  std::vector<std::string> labels;
  QTreeWidget* tree = FindControl<QTreeWidget>(window, kCommandTreeId);
  EXPECT_NE(tree, nullptr);
  for (int i = 0; tree != nullptr && i < tree->topLevelItemCount(); ++i) {
    labels.push_back(tree->topLevelItem(i)->text(0).toStdString());
  }
  return labels;
}

TEST_F(ShootingControlsTest, TheTreeHasTheShootingItemsOnlyWhereSettingsMayBeEdited) {
  std::vector<std::string> shooting;
  for (const CommandItem& item : ShootingItems()) shooting.push_back(item.label);
  ASSERT_EQ(shooting.size(), 6u);
  std::unique_ptr<CMainDlg> plain = Window({});
  const std::vector<std::string> standard = TopLevelLabels(*plain);
  EXPECT_EQ(standard.size(), 48u);
  for (const std::string& label : shooting) {
    EXPECT_EQ(std::find(standard.begin(), standard.end(), label), standard.end()) << label;
  }
  plain.reset();

  std::unique_ptr<CMainDlg> editing = Window({.edit_settings = true});
  const std::vector<std::string> labels = TopLevelLabels(*editing);
  // The standard 48 first, as they were; the shooting items together, in their order.
  ASSERT_GE(labels.size(), 48u + shooting.size());
  EXPECT_TRUE(std::equal(standard.begin(), standard.end(), labels.begin()));
  const auto first = std::find(labels.begin(), labels.end(), shooting.front());
  ASSERT_NE(first, labels.end());
  EXPECT_TRUE(static_cast<size_t>(labels.end() - first) >= shooting.size() &&
              std::equal(shooting.begin(), shooting.end(), first));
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
