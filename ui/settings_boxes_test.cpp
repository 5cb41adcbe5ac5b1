/*
 * Checks the settings boxes from cached value to selected row and from a user's key press to the
 * posted command. Most tests build the main dialog from its template and fill it with the real
 * command table, so a changed table row or control id shows up here; the sorting and fallback
 * rules are tested on bare combo boxes. Posted commands are collected in a vector by the callback,
 * and selections are changed by simulated keys, because a selection set from code posts nothing.
 */
#include "ui/settings_boxes.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/dialog_templates.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/test_application.h"
#include "vocabulary/settings_tables.h"
#include "vocabulary/table.h"

namespace veltrop::ui {
namespace {

class SettingsBoxesTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so rows, connections and enabled states
  // do not carry over from one test to the next.
  void SetUp() override { BuildDialog(dialog_, resources::MainDialogTemplate()); }
  QComboBox& Box(int id) {
    QComboBox* box = FindControl<QComboBox>(dialog_, id);
    EXPECT_NE(box, nullptr) << id;
    return *box;
  }
  QStringList Rows(int id) {
    QStringList rows;
    for (int i = 0; i < Box(id).count(); ++i) rows << Box(id).itemText(i);
    return rows;
  }
  QApplication& app_ = TestApplication();  // before any widget
  // Must stay declared after app_: members are initialised in declaration order, and Qt ends the
  // process when a widget is constructed without a QApplication.
  QDialog dialog_;
};

TEST_F(SettingsBoxesTest, SelectionsFollowTheCachedValues) {
  struct Case {
    const char* what;
    // Changes one field and leaves the rest at their defaults, so the expected row depends on that
    // field alone.
    std::function<void(SettingsValues&)> set;
    int box;
    int want_index;  // -1: no selection
    const char* want_text;
  };
  // Boxes selected by value fall back to their last row (camera port 7, resolution 99, light
  // source 42), while boxes selected by position show nothing when out of range (focus 3,
  // sharpness 3). Audio 2 shows that position counts and not item data: the "Off" row holds 2, yet
  // nothing is selected. Flash 6 is binary 0110, so the flash box gets 2 and the slow box 1. Flash
  // -1 gives 3 to both: the flash box has a row there, the slow box has only three rows.
  const Case cases[] = {
      {"camera port 160", [](SettingsValues& v) { v.camera_port = 160; }, kCameraPortBoxId, 5,
       "USB"},
      {"camera port 2", [](SettingsValues& v) { v.camera_port = 2; }, kCameraPortBoxId, 2, "COM2"},
      {"camera port 7", [](SettingsValues& v) { v.camera_port = 7; }, kCameraPortBoxId, 5, "USB"},
      {"camera port 0", [](SettingsValues& v) { v.camera_port = 0; }, kCameraPortBoxId, 0, "Auto"},
      {"resolution 37", [](SettingsValues& v) { v.resolution = 37; }, kResolutionBoxId, 14,
       "2048x1536 TIFF"},
      {"resolution 99", [](SettingsValues& v) { v.resolution = 99; }, kResolutionBoxId, 14,
       "2048x1536 TIFF"},
      {"resolution 4", [](SettingsValues& v) { v.resolution = 4; }, kResolutionBoxId, 1,
       "  640x480 High"},
      {"resolution 2", [](SettingsValues& v) { v.resolution = 2; }, kResolutionBoxId, 8,
       "2048x1536 Norm"},
      {"light source 6", [](SettingsValues& v) { v.light_source = 6; }, kLightSourceBoxId, 6,
       "White preset"},
      {"light source 42", [](SettingsValues& v) { v.light_source = 42; }, kLightSourceBoxId, 6,
       "White preset"},
      {"flash 6, flash box", [](SettingsValues& v) { v.flash_mode = 6; }, kFlashBoxId, 2, "Off"},
      {"flash 6, slow box", [](SettingsValues& v) { v.flash_mode = 6; }, kSlowBoxId, 1, "Slow 1"},
      {"flash 9, flash box", [](SettingsValues& v) { v.flash_mode = 9; }, kFlashBoxId, 1, "On"},
      {"flash 9, slow box", [](SettingsValues& v) { v.flash_mode = 9; }, kSlowBoxId, 2, "Slow 2"},
      {"flash -1, slow box", [](SettingsValues& v) { v.flash_mode = -1; }, kSlowBoxId, -1, ""},
      {"flash -1, flash box", [](SettingsValues& v) { v.flash_mode = -1; }, kFlashBoxId, 3,
       "Red eye reduct"},
      {"focus 3", [](SettingsValues& v) { v.focus = 3; }, kFocusBoxId, -1, ""},
      {"focus 0", [](SettingsValues& v) { v.focus = 0; }, kFocusBoxId, 0, "Macro"},
      {"focus 1", [](SettingsValues& v) { v.focus = 1; }, kFocusBoxId, 1, "Normal"},
      {"sharpness 3", [](SettingsValues& v) { v.sharpness = 3; }, kSharpnessBoxId, -1, ""},
      {"sharpness 0", [](SettingsValues& v) { v.sharpness = 0; }, kSharpnessBoxId, 0, "Norm"},
      {"audio 1", [](SettingsValues& v) { v.audio = 1; }, kAudioBoxId, 1, "On"},
      {"audio 2", [](SettingsValues& v) { v.audio = 2; }, kAudioBoxId, -1, ""},
      {"audio 0", [](SettingsValues& v) { v.audio = 0; }, kAudioBoxId, 0, "Off"},
      {"ISO 3", [](SettingsValues& v) { v.iso = 3; }, kIsoBoxId, 3, "400"},
      {"ISO -1", [](SettingsValues& v) { v.iso = -1; }, kIsoBoxId, -1, ""},
      {"beeper 2", [](SettingsValues& v) { v.beep_mode = 2; }, kBeeperBoxId, 2, "High"},
      {"colour 2", [](SettingsValues& v) { v.colour_mode = 2; }, kColourBoxId, 2, "Sepia"},
      {"receiver port 0", [](SettingsValues& v) { v.receiver_port_found = 0; }, kReceiverPortBoxId,
       -1, ""},
      {"receiver port 3", [](SettingsValues& v) { v.receiver_port_found = 3; }, kReceiverPortBoxId,
       2, "COM3"},
      {"receiver port 5", [](SettingsValues& v) { v.receiver_port_found = 5; }, kReceiverPortBoxId,
       -1, ""},
      {"receiver port INT32_MIN", [](SettingsValues& v) { v.receiver_port_found = INT32_MIN; },
       kReceiverPortBoxId, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsValues values;
    c.set(values);
    // The same dialog is filled again for each case, so a selection left over from the case before
    // would be noticed too.
    FillSettingsBoxes(dialog_, values);
    EXPECT_EQ(Box(c.box).currentIndex(), c.want_index);
    // The text is checked besides the index because a box without a selection must also show no
    // text.
    EXPECT_EQ(Box(c.box).currentText().toStdString(), c.want_text);
  }
}

TEST_F(SettingsBoxesTest, BoxesHoldTheirRowsInDisplayOrderWithTheirValues) {
  FillSettingsBoxes(dialog_, SettingsValues{});
  EXPECT_EQ(Rows(kCameraPortBoxId), (QStringList{"Auto", "COM1", "COM2", "COM3", "COM4", "USB"}));
  EXPECT_EQ(Rows(kReceiverPortBoxId), (QStringList{"COM1", "COM2", "COM3", "COM4"}));
  EXPECT_EQ(Rows(kIsoBoxId), (QStringList{"AUTO", "100", "200", "400"}));
  EXPECT_EQ(Rows(kBeeperBoxId), (QStringList{"Off", "Low", "High"}));
  EXPECT_EQ(Rows(kAudioBoxId), (QStringList{"Off", "On"}));
  EXPECT_EQ(Rows(kSlowBoxId), (QStringList{"Off", "Slow 1", "Slow 2"}));
  EXPECT_EQ(Rows(kResolutionBoxId).size(), 15);
  EXPECT_EQ(Rows(kResolutionBoxId).front(), "  640x480 Norm");
  // The compression entry has no choices, so filling passes it over.
  EXPECT_EQ(Box(kCompressionBoxId).count(), 0);
  // Sorting moved the rows of the audio box; each kept its own value.
  EXPECT_EQ(Box(kAudioBoxId).itemData(0).toInt(), 2);
  EXPECT_EQ(Box(kAudioBoxId).itemData(1).toInt(), 1);
  EXPECT_EQ(Box(kCameraPortBoxId).itemData(5).toInt(), 160);
  // Row i of the box must hold the value of table row i, so the resolution table has to be written
  // in display order.
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(Box(kResolutionBoxId).itemData(i).toInt(), kResolutionTable[i].value);
  }
  // Filling again starts from empty.
  FillSettingsBoxes(dialog_, SettingsValues{});
  // If filling did not clear first, the counts would have doubled to 14 and 12.
  EXPECT_EQ(Box(kLightSourceBoxId).count(), 7);
  EXPECT_EQ(Box(kCameraPortBoxId).count(), 6);
}

TEST_F(SettingsBoxesTest, AllThirteenBoxesAreDisabled) {
  FillSettingsBoxes(dialog_, SettingsValues{});
  // Eleven boxes belong to the command table and two are the port boxes. Filling must leave their
  // enabled state alone.
  EXPECT_EQ(dialog_.findChildren<QComboBox*>().size(), 13);
  for (QComboBox* box : dialog_.findChildren<QComboBox*>()) {
    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
  }
}

TEST(SortedBox, InsertsCaseInsensitivelyAndKeepsItemData) {
  TestApplication();
  QComboBox box;
  // AddBoxRow looks this property up by name; without it the rows would stay in the order they are
  // added.
  box.setProperty("sorted", true);
  const std::pair<const char*, int> rows[] = {{"beta", 1},  {"Alpha", 2}, {"gamma", 3},
                                              {"ALPHA", 4}, {"Delta", 5}, {"", 6}};
  // "Alpha" goes in front of "beta" and "gamma" to the end; "ALPHA" compares equal to "Alpha" and
  // lands just behind it; "Delta" then fits between "beta" and "gamma". Each number has to move
  // with its label.
  for (const auto& [label, data] : rows) AddBoxRow(box, label, data);
  QStringList labels;
  std::vector<int> data;
  for (int i = 0; i < box.count(); ++i) {
    labels << box.itemText(i);
    data.push_back(box.itemData(i).toInt());
  }
  EXPECT_EQ(labels, (QStringList{"", "Alpha", "ALPHA", "beta", "Delta", "gamma"}));
  EXPECT_EQ(data, (std::vector<int>{6, 2, 4, 1, 5, 3}));
}

TEST(SelectByValue, ComparesAllButTheLastRowAndFallsBackToIt) {
  TestApplication();
  QComboBox box;
  SelectByValue(box, 5);
  EXPECT_EQ(box.currentIndex(), -1);  // empty box: nothing to select
  AddBoxRow(box, "only", 9);
  SelectByValue(box, 5);
  EXPECT_EQ(box.currentIndex(), 0);  // a single row is selected whatever the value
  AddBoxRow(box, "second", 5);
  AddBoxRow(box, "third", 5);
  SelectByValue(box, 5);
  EXPECT_EQ(box.currentIndex(), 1);  // the first equal position
  // The fallback would now be index 2, so index 0 can only come from comparing the first row's
  // data.
  SelectByValue(box, 9);
  EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(SettingsBoxesTest, FillingPostsNothingWhateverTheSelections) {
  std::vector<std::string> posted;
  // Connected before filling, so that a post caused by a selection from the program would be
  // recorded.
  ConnectSettingsReactions(dialog_, [&](std::string c) { posted.push_back(std::move(c)); });
  SettingsValues values;
  values.resolution = 37;
  values.colour_mode = 2;
  values.flash_mode = 9;
  values.light_source = 3;
  FillSettingsBoxes(dialog_, values);
  // The second filling changes the selections back to those of the default values, which must be
  // just as silent.
  FillSettingsBoxes(dialog_, SettingsValues{});
  // Runs the event loop for a moment, so a post that was merely queued would arrive before the
  // check.
  QTest::qWait(10);
  EXPECT_TRUE(posted.empty());
}

TEST_F(SettingsBoxesTest, UserSelectionPostsTheBoxKeywordAndTheRowValue) {
  std::vector<std::string> posted;
  ConnectSettingsReactions(dialog_, [&](std::string c) { posted.push_back(std::move(c)); });
  // The starting values leave a row below the selected one in each box tried, since the test moves
  // down by one.
  SettingsValues values;
  values.resolution = 3;  // row 9; the next row down is 33
  values.colour_mode = 1;
  values.flash_mode = 1;
  values.light_source = 0;
  values.beep_mode = 0;
  values.iso = 2;
  values.focus = 0;
  values.sharpness = 0;
  values.audio = 0;
  values.receiver_port_found = 1;
  values.camera_port = 1;
  FillSettingsBoxes(dialog_, values);
  // The window never enables the boxes; enabled here, a user's "next row" posts.
  const std::pair<int, const char*> cases[] = {
      {kResolutionBoxId, "RES 33"},  {kColourBoxId, "CMODE 2"},  {kFlashBoxId, "FLASH 2"},
      {kLightSourceBoxId, "LSRC 1"}, {kBeeperBoxId, "BEEP 1"},   {kIsoBoxId, "ISO 3"},
      {kFocusBoxId, "FOCUS 2"},      {kSlowBoxId, nullptr},      {kReceiverPortBoxId, nullptr},
      {kCameraPortBoxId, nullptr},   {kSharpnessBoxId, nullptr}, {kAudioBoxId, nullptr},
  };
  // A null command marks a box whose selection moves but posts nothing; audio is among them
  // because only EnableSettingsEditing connects it. The compression box is absent, having no rows
  // to move through. Focus starts at position 0, and the row below holds 2, hence "FOCUS 2": what
  // is posted is the item data and not the position.
  for (const auto& [id, want] : cases) {
    SCOPED_TRACE(id);
    posted.clear();
    QComboBox& box = Box(id);
    // A disabled box would not react to the key.
    box.setEnabled(true);
    const int before = box.currentIndex();
    QTest::keyClick(&box, Qt::Key_Down);
    // Makes sure the key did move the selection; otherwise an empty list of posts would prove
    // nothing.
    ASSERT_EQ(box.currentIndex(), before + 1);
    if (want == nullptr) {
      EXPECT_TRUE(posted.empty());
    } else {
      // Comparing the whole list also catches a command posted twice.
      EXPECT_EQ(posted, std::vector<std::string>{want});
    }
  }
}

// --edit-settings: the boxes a command changes are enabled, reached by the keyboard, named for
// screen readers, and each posts exactly its command; every other box stays as it was.
TEST_F(SettingsBoxesTest, EditingEnablesTheBoxesACommandChangesAndEachPostsItsCommand) {
  std::vector<std::string> posted;
  const auto post = [&](std::string c) { posted.push_back(std::move(c)); };
  // Both functions get the same callback, so a box connected by both would show two commands for
  // one choice.
  ConnectSettingsReactions(dialog_, post);
  EnableSettingsEditing(dialog_, post);
  SettingsValues values;
  values.resolution = 3;  // row 9; the next row down is 33
  values.iso = 2;
  values.audio = 0;  // "Off" (2), the next row "On" (1)
  // Filling after the boxes are enabled replaces their rows; the connections and the enabled state
  // have to survive that.
  FillSettingsBoxes(dialog_, values);
  const std::pair<int, const char*> cases[] = {
      {kResolutionBoxId, "RES 33"},  {kColourBoxId, "CMODE 1"},   {kFlashBoxId, "FLASH 1"},
      {kLightSourceBoxId, "LSRC 1"}, {kBeeperBoxId, "BEEP 1"},    {kIsoBoxId, "ISO 3"},
      {kFocusBoxId, "FOCUS 2"},      {kAudioBoxId, "AUDIO 1"},    {kSlowBoxId, nullptr},
      {kReceiverPortBoxId, nullptr}, {kCameraPortBoxId, nullptr}, {kSharpnessBoxId, nullptr},
      {kCompressionBoxId, nullptr},
  };
  for (const auto& [id, want] : cases) {
    SCOPED_TRACE(id);
    QComboBox& box = Box(id);
    // These boxes are only checked for being disabled, so the compression box can be listed here
    // although it has no rows.
    if (want == nullptr) {
      EXPECT_FALSE(box.isEnabled());
      continue;
    }
    EXPECT_TRUE(box.isEnabled());
    EXPECT_TRUE(box.focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(box.accessibleName().isEmpty());
    posted.clear();
    const int before = box.currentIndex();
    const QString shown = box.currentText();
    // Typing is not choosing: the edit field keeps the row's text and nothing is posted.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("x"));
    // Holds because the edit field is read-only; otherwise the typed letter would change the text
    // shown.
    EXPECT_EQ(box.currentText(), shown);
    EXPECT_TRUE(posted.empty());
    QTest::keyClick(&box, Qt::Key_Down);
    ASSERT_EQ(box.currentIndex(), before + 1);
    // The audio command comes from the connection EnableSettingsEditing adds, the others from
    // ConnectSettingsReactions.
    EXPECT_EQ(posted, std::vector<std::string>{want});
  }
}

// The command table names its boxes by resource id: each is a drop-down box of the window's
// template, a settings box of the window's own list, and gets the value it shows.
TEST_F(SettingsBoxesTest, EveryBoxOfTheCommandTableIsASettingsBoxOfTheTemplate) {
  // The two port boxes are left out: they have no entry in the command table, and
  // FillSettingsBoxes handles them separately.
  const std::set<int> settings_boxes = {kBeeperBoxId,      kIsoBoxId,         kFlashBoxId,
                                        kResolutionBoxId,  kLightSourceBoxId, kFocusBoxId,
                                        kSlowBoxId,        kColourBoxId,      kSharpnessBoxId,
                                        kCompressionBoxId, kAudioBoxId};
  std::set<int> table_boxes;
  for (const CommandEntry& entry : CommandTable()) {
    // An id of 0 means that the command has no box.
    if (entry.box.id == 0) continue;
    SCOPED_TRACE(entry.box.id);
    table_boxes.insert(entry.box.id);
    EXPECT_NE(FindControl<QComboBox>(dialog_, entry.box.id), nullptr);
    if (entry.choices != nullptr) {
      // Asks whether there is a value at all, so the default 0 passes. An operation CachedValue
      // does not know would leave its box empty without any error.
      EXPECT_TRUE(CachedValue(SettingsValues{}, entry.reads)) << entry.reads;
    }
  }
  // Equality works both ways: it fails for a table box missing from the list and for a listed box
  // that no entry uses.
  EXPECT_EQ(table_boxes, settings_boxes);
  EXPECT_FALSE(CachedValue(SettingsValues{}, "Cam_get_id"));
}

}  // namespace
}  // namespace veltrop::ui
