// The settings panel and the tree's "Settings" branch of --edit-settings, fed by a fake camera.
#include "ui/settings_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/control_ids.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/test_tree_driver.h"

namespace veltrop::ui {
namespace {

// One setting of each kind. Settings and values are parallel lists, matched by index, so an entry
// added to one needs its partner at the same place in the other.
SettingsSnapshot Snapshot() {
  SettingsSnapshot s;
  s.available = true;
  // The groups are deliberately interleaved: "Capture Settings" and "Other" both come back after
  // another group, so a panel that opened a new box at each change of group would show too many.
  s.settings = {{"f-number", "Aperture", "Capture Settings", SettingKind::kChoice},
                {"5010", "Exposure Bias", "Other", SettingKind::kRange},
                {"flag", "Flag", "Capture Settings", SettingKind::kToggle},
                {"artist", "Artist", "Other", SettingKind::kText},
                {"batterylevel", "Battery Level", "Status", SettingKind::kReadOnly}};
  s.values = {{SettingKind::kChoice, "f/4", {"f/2.8", "f/4", "f/5.6"}},
              {SettingKind::kRange, "0", {}, -3000, 3000, 500},
              {SettingKind::kToggle, "0", {"0", "1"}},
              {SettingKind::kText, "Jane", {}},
              {SettingKind::kReadOnly, "87%", {}}};
  return s;
}

// A camera whose settings are the snapshot, handed over from another thread as the camera
// worker would.
class SettingsCameraLink : public FakeCameraLink {
 public:
  void ReadSettings(std::function<void(SettingsSnapshot)> done) override {
    ++reads;
    // The join means done has run, on the other thread, before this returns. Whatever the window
    // passes on to its own thread still waits for the event loop, hence the WaitUntil calls in the
    // tests below.
    std::thread([done, snapshot = snapshot] { done(snapshot); }).join();
  }
  // Kept so that a test can report an outcome itself, from a thread of its choosing.
  void WatchSettings(SettingWatch w) override { watch = std::move(w); }
  SettingsSnapshot snapshot = Snapshot();
  SettingWatch watch;
  int reads = 0;
};

template <typename Control>
Control* Find(QWidget& panel, const char* name) {
  // Matches both type and name, so a setting shown with the wrong kind of control counts as
  // missing. The failure is recorded but the test goes on, and the caller gets null.
  auto* control = panel.findChild<Control*>(QString::fromUtf8(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

class SettingsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    // Commands are just recorded and nothing answers them, so the tests play the camera's part by
    // calling Apply.
    panel_ = std::make_unique<CSettingsPanel>(
        [this](std::string command) { posted_.push_back(std::move(command)); });
  }
  std::vector<std::string> posted_;
  std::unique_ptr<CSettingsPanel> panel_;  // made once the application exists
};

TEST_F(SettingsPanelTest, ShowsEachSettingByItsKindInTheCamerasGroups) {
  panel_->Fill(Snapshot());
  QStringList groups;
  for (QGroupBox* group : panel_->findChildren<QGroupBox*>()) groups << group->title();
  // Five settings give three boxes, in the order in which their groups first appear in the
  // snapshot.
  EXPECT_EQ(groups, (QStringList{"Capture Settings", "Other", "Status"}));
  QComboBox* aperture = Find<QComboBox>(*panel_, "f-number");
  ASSERT_NE(aperture, nullptr);
  EXPECT_EQ(aperture->count(), 3);
  EXPECT_EQ(aperture->currentText(), "f/4");
  QSlider* bias = Find<QSlider>(*panel_, "5010");
  ASSERT_NE(bias, nullptr);
  // From -3000 to 3000 by 500 is 6000 / 500 = 12 steps, and the value 0 lies 3000 / 500 = 6 steps
  // up.
  EXPECT_EQ(bias->maximum(), 12);
  EXPECT_EQ(bias->value(), 6);
  EXPECT_FALSE(Find<QCheckBox>(*panel_, "flag")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(*panel_, "artist")->text(), "Jane");
  QLineEdit* battery = Find<QLineEdit>(*panel_, "batterylevel");
  EXPECT_EQ(battery->text(), "87%");
  EXPECT_FALSE(battery->isEnabled());  // greyed
  EXPECT_TRUE(posted_.empty());        // showing posts nothing
}

TEST_F(SettingsPanelTest, AChangePostsSetAndShowsWhatTheCameraReadBack) {
  panel_->Fill(Snapshot());
  panel_->show();
  QComboBox* aperture = Find<QComboBox>(*panel_, "f-number");
  // Moves from "f/4" to the next entry, "f/5.6". A key press counts as the user's choice, so the
  // box posts; setting the index from code would not.
  QTest::keyClick(aperture, Qt::Key_Down);
  QSlider* bias = Find<QSlider>(*panel_, "5010");
  // One step up from position 6 is 7, which is -3000 + 7 * 500 = 500. The slider is not held down,
  // so it posts at once.
  QTest::keyClick(bias, Qt::Key_Right);
  QTest::keyClick(Find<QCheckBox>(*panel_, "flag"), Qt::Key_Space);
  QLineEdit* artist = Find<QLineEdit>(*panel_, "artist");
  artist->setFocus();
  // The typed text replaces "Jane" instead of being added to it.
  artist->selectAll();
  // The two spaces check that a text's inner spacing reaches the command unchanged.
  QTest::keyClicks(artist, "Jane  Do");
  artist->insert(QString::fromUtf8("\xc3\xa9"));  // QTest types ASCII only
  QTest::keyClick(artist, Qt::Key_Return);
  // Compares the whole list, so a second post from the same edit or a change in order would fail
  // too.
  EXPECT_EQ(posted_, (std::vector<std::string>{"SET f-number f/5.6", "SET 5010 500", "SET flag 1",
                                               "SET artist Jane  Do\xc3\xa9"}));

  // The camera refused: the box shows what it holds.
  SettingOutcome refused;
  // Until this outcome arrives the box still shows "f/5.6", the user's choice; Apply is what puts
  // "f/4" back.
  refused.kind = SettingOutcome::Kind::kRefused;
  refused.setting = "f-number";
  refused.value = "f/4";
  refused.offered = Snapshot().values[0];
  panel_->Apply(refused);
  EXPECT_EQ(aperture->currentText(), "f/4");
  // A range rounds: shown as taken.
  SettingOutcome rounded;
  rounded.kind = SettingOutcome::Kind::kSet;
  rounded.setting = "5010";
  // Differs on purpose from the "0" inside offered. Position (1000 + 3000) / 500 = 8 shows that
  // the outcome's own value is used; the offered one would give 6.
  rounded.value = "1000";
  rounded.offered = Snapshot().values[1];
  panel_->Apply(rounded);
  EXPECT_EQ(bias->value(), 8);
  EXPECT_EQ(posted_.size(), 4u);  // showing a read-back posts nothing
}

TEST_F(SettingsPanelTest, ALibraryWithoutSettingsIsToldSo) {
  // An empty snapshot has no settings either, but Fill tests availability first, so this message
  // wins over the one for an empty list.
  panel_->Fill(SettingsSnapshot{});
  QLabel* none = Find<QLabel>(*panel_, "settings-none");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), "The camera library offers no settings beyond its own commands.");
}

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
  // The bound set holds commands that have a key from the start, so their items can be checked as
  // learnt without going through the learning dialog.
  std::unique_ptr<CMainDlg> Window(bool edit_settings, std::set<std::string> bound = {}) {
    WindowOptions options;
    options.edit_settings = edit_settings;
    options.bound_commands = std::move(bound);
    auto window = std::make_unique<CMainDlg>(
        camera_, receiver_, [this](std::string command) { posted_.push_back(std::move(command)); },
        std::move(options));
    window->show();
    return window;
  }
  // Every command item of the tree's "Settings" branch, by label path.
  static std::vector<std::string> BranchItems(CMainDlg& window) {
    std::vector<std::string> items;
    auto* tree = window.findChild<QTreeWidget*>(QString::number(kCommandTreeId));
    // Without a tree the list is empty, so a caller waiting for items runs into its time limit
    // instead of a null pointer.
    if (tree == nullptr) return items;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
      const QTreeWidgetItem* item = *it;
      // Keeps items at the third level or deeper. Top-level items have no parent and the settings'
      // own nodes have no grandparent, so both are passed over, which leaves paths such as "Flag
      // (flag) / Set 0".
      if (item->parent() == nullptr || item->parent()->parent() == nullptr) continue;
      items.push_back((item->parent()->text(0) + " / " + item->text(0)).toStdString());
    }
    return items;
  }

  // Members outlive the windows, which are locals of the tests and are destroyed first.
  SettingsCameraLink camera_;
  FakeReceiverLink receiver_;
  std::vector<std::string> posted_;
};

TEST_F(SettingsWindowTest, EditSettingsAddsTheBranchTheButtonAndTheMenuItem) {
  auto window = Window(true, {"SET f-number f/5.6"});
  auto* tree = window->findChild<QTreeWidget*>(QString::number(kCommandTreeId));
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* branch = tree->topLevelItem(tree->topLevelItemCount() - 1);
  ASSERT_EQ(branch->text(0), "Settings");
  // Runs the event loop for a while, so a read that was queued at start-up would have happened
  // before the count is checked.
  QTest::qWait(20);
  EXPECT_EQ(camera_.reads, 0);  // nothing read before the branch is opened
  branch->setExpanded(true);
  // The items arrive through the event loop after the read, not within setExpanded.
  ASSERT_TRUE(WaitUntil([&] { return !BranchItems(*window).empty(); }));
  EXPECT_EQ(camera_.reads, 1);
  // Choices and toggles get an item per value and two steps, a range gets just the steps, and the
  // text and read-only settings of the snapshot get none.
  EXPECT_EQ(BranchItems(*window),
            (std::vector<std::string>{
                "Aperture (f-number) / Set f/2.8", "Aperture (f-number) / Set f/4",
                "Aperture (f-number) / Set f/5.6", "Aperture (f-number) / Step +1",
                "Aperture (f-number) / Step -1", "Exposure Bias (5010) / Step +1",
                "Exposure Bias (5010) / Step -1", "Flag (flag) / Set 0", "Flag (flag) / Set 1",
                "Flag (flag) / Step +1", "Flag (flag) / Step -1"}));
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
    const QString label = (*it)->text(0);
    // One bound value and one unbound value of the same setting, so the check fails if the state
    // is given to both or to neither.
    if (label == "Set f/5.6" || label == "Set f/4") {
      EXPECT_EQ(StateImage(**it), label == "Set f/5.6" ? kStateLearnt : kStateAdded);
    }
  }
  // The menu opens the panel, as the button does, and each opening reads the camera afresh.
  QAction* item = nullptr;
  for (QAction* action : window->system_menu().actions()) {
    if (action->data().toInt() == CCameraSettingsFeature::kPanelCommand) item = action;
  }
  ASSERT_NE(item, nullptr);
  // The branch has already caused a read, so the openings below are counted from here.
  const int reads = camera_.reads;
  item->trigger();
  auto* panel = window->findChild<CSettingsPanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // The panel is visible before it has rows; they come once the snapshot has reached the window's
  // thread.
  ASSERT_TRUE(WaitUntil([&] { return panel->findChild<QComboBox*>("f-number") != nullptr; }));
  EXPECT_EQ(camera_.reads, reads + 1);
  QTest::mouseClick(window->findChild<QPushButton*>("camera-settings"), Qt::LeftButton);
  EXPECT_EQ(camera_.reads, reads + 2);

  // An outcome told on the camera worker reaches the panel.
  SettingOutcome outcome;
  outcome.kind = SettingOutcome::Kind::kSet;
  outcome.setting = "f-number";
  outcome.value = "f/2.8";
  outcome.offered = Snapshot().values[0];
  ASSERT_TRUE(camera_.watch);
  // Joined at once, so outcome, captured by reference, is still there while the thread uses it.
  // The panel changes later, when the event loop runs.
  std::thread([&] { camera_.watch(outcome); }).join();
  // Looks the box up anew at each try. The second opening reads the settings again, and Fill
  // deletes the earlier controls, so a pointer kept from before could dangle.
  ASSERT_TRUE(WaitUntil(
      [&] { return panel->findChild<QComboBox*>("f-number")->currentText() == "f/2.8"; }));
}

TEST_F(SettingsWindowTest, WithoutEditSettingsTheTreeAndMenuStayAsTheyWere) {
  auto window = Window(false);
  // Gives any late additions or reads time to show up, as the checks below are for things that
  // must not happen.
  QTest::qWait(20);
  EXPECT_TRUE(BranchItems(*window).empty());
  EXPECT_EQ(camera_.reads, 0);
  auto* tree = window->findChild<QTreeWidget*>(QString::number(kCommandTreeId));
  ASSERT_NE(tree, nullptr);
  // The plain count, with no "Settings" branch at the end.
  EXPECT_EQ(tree->topLevelItemCount(), 48);
  EXPECT_EQ(window->findChild<QPushButton*>("camera-settings"), nullptr);
  for (QAction* action : window->system_menu().actions()) {
    EXPECT_NE(action->data().toInt(), CCameraSettingsFeature::kPanelCommand);
  }
}

// A key is taught for a value of the branch as for any item: the item shows it, and the item
// whose key it took (a branch's too) shows that.
TEST_F(SettingsWindowTest, AKeyIsLearntForASettingsValue) {
  // Declared before the window, so it is destroyed after it.
  FakeReceiverLink receiver{1};
  WindowOptions options;
  options.edit_settings = true;
  CMainDlg window(
      camera_, receiver, [](std::string) {}, std::move(options));
  window.show();
  QTreeWidget* tree = window.command_tree().widget();
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* branch = tree->topLevelItem(tree->topLevelItemCount() - 1);
  branch->setExpanded(true);
  ASSERT_TRUE(WaitUntil([&] { return branch->childCount() > 0; }));
  // Finds an item by part of its setting's node text and its own full label: "f-number" matches
  // "Aperture (f-number)". It opens the node on the way, because learn needs the item to have a
  // place on screen. Gives null when nothing matches.
  const auto item = [&](const QString& setting, const QString& label) -> QTreeWidgetItem* {
    for (int i = 0; i < branch->childCount(); ++i) {
      QTreeWidgetItem* node = branch->child(i);
      if (!node->text(0).contains(setting)) continue;
      node->setExpanded(true);
      for (int k = 0; k < node->childCount(); ++k) {
        if (node->child(k)->text(0) == label) return node->child(k);
      }
    }
    return nullptr;
  };
  // Plays one whole learning: double-click the target, wait for the dialog, then end it with a key
  // taken from the command named by displaced. Gives whether the double-click helper succeeded.
  const auto learn = [&](QTreeWidgetItem* target, const std::string& displaced) {
    tree->setCurrentItem(target);
    // Must come before visualItemRect, whose result is relative to the visible area; a click at
    // the centre of an item scrolled out of view would miss it.
    tree->scrollToItem(target);
    return DoubleClickTreeAt(
        *tree, tree->visualItemRect(target).center(),
        [&] { return receiver.LearnDialog() != kNoLearnDialog; },
        [&](CWaitingDlg&) {
          // The answer comes from a second thread, as from a receiver's worker. The join keeps the
          // captured references valid until it is done.
          std::thread worker([&] { window.EndLearnDialog(receiver.BindKey(displaced), 0); });
          worker.join();
        });
  };
  SetProg(window, true);
  QTreeWidgetItem* aperture = item("f-number", "Set f/5.6");
  ASSERT_NE(aperture, nullptr);
  // Drops what was called while the window opened, so front() below is the first call of this
  // learning.
  receiver.ClearCalls();
  ASSERT_TRUE(learn(aperture, "TAKE"));
  EXPECT_EQ(receiver.Calls().front(), "SetCommandBeingLearnt SET f-number f/5.6");
  EXPECT_EQ(StateImage(*aperture), kStateLearnt);
  EXPECT_EQ(StateImage(*tree->topLevelItem(0)), kStateDisplaced);  // "Take picture"

  QTreeWidgetItem* step = item("5010", "Step +1");
  ASSERT_NE(step, nullptr);
  // This time the key is taken from the item learnt just before, so the displaced item lies in the
  // branch itself and goes from learnt to displaced.
  ASSERT_TRUE(learn(step, "SET f-number f/5.6"));
  EXPECT_EQ(StateImage(*step), kStateLearnt);
  EXPECT_EQ(StateImage(*aperture), kStateDisplaced);
}

}  // namespace
}  // namespace veltrop::ui
