// What a screen reader sees of the main window, read through Qt's accessibility interface.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/command_tree.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/led_indicator.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"

namespace veltrop::ui {
namespace {

std::string Str(const QString& text) { return text.toStdString(); }

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    window_ = std::make_unique<CMainDlg>(camera_, receiver_, [](std::string) {});
    window_->show();
  }
  void TearDown() override { window_.reset(); }
  QAccessibleInterface* Of(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(face, nullptr);
    return face;
  }

  FakeCameraLink camera_;
  FakeReceiverLink receiver_;
  std::unique_ptr<CMainDlg> window_;
};

TEST_F(AccessibilityTest, EveryFieldAndBoxIsNamedByItsLabel) {
  struct Case {
    int id;
    const char* name;
  };
  const Case cases[] = {
      {kIdFieldId, "Id"},
      {kMakerFieldId, "Maker"},
      {kSerialFieldId, "Serial no"},
      {kCameraTypeFieldId, "Ver"},  // the field beside "Ver:"
      {kVersionFieldId, "Type"},
      {kDigitalZoomFieldId, "Digital zoom"},
      {kFocalLengthFieldId, "Focal length"},
      {kFramesTakenFieldId, "Frames taken"},
      {kFramesLeftFieldId, "Frames left"},
      {kMemoryLeftFieldId, "Memory left"},
      {kBatteryFieldId, "Battery"},
      {kDirectoryFieldId, "Directory"},
      {kCameraPortBoxId, "Camera port"},
      {kResolutionBoxId, "Resolution"},
      {kFlashBoxId, "Flash mode"},
      {kSlowBoxId, "Slow"},
      {kAudioBoxId, "Audio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* control = FindControl<QWidget>(*window_, c.id);
    ASSERT_NE(control, nullptr);
    QAccessibleInterface* face = Of(control);
    ASSERT_NE(face, nullptr);
    // A box's name on Linux is its current text; its label comes as the "labelled by" relation,
    // as screen readers there expect. A field is named by its label outright.
    if (qobject_cast<QComboBox*>(control) == nullptr) {
      EXPECT_EQ(Str(face->text(QAccessible::Name)), c.name);
    }
    std::string labelled_by;
    // Each pair is another object and what it is to this one: its label.
    for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
      if (relation & QAccessible::Label) labelled_by = Str(other->text(QAccessible::Name));
    }
    if (!labelled_by.empty() && labelled_by.back() == ':') labelled_by.pop_back();
    EXPECT_EQ(labelled_by, c.name);
  }
  // Every text field has a name, none is left anonymous.
  for (QLineEdit* field : window_->findChildren<QLineEdit*>()) {
    if (qobject_cast<QComboBox*>(field->parentWidget()) != nullptr) continue;  // a box's own edit
    EXPECT_FALSE(Of(field)->text(QAccessible::Name).isEmpty()) << Str(field->objectName());
  }
}

TEST_F(AccessibilityTest, LedsAreNamedIndicatorsThatTellTheirState) {
  const int leds[] = {kReceiverLedId, kCameraLedId, kIdleLedId, kDownloadLedId, kTakePicLedId};
  std::set<std::string> names;
  for (int id : leds) {
    CLedIndicator* led = window_->Led(id);
    ASSERT_NE(led, nullptr) << id;
    QAccessibleInterface* face = Of(led);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Indicator) << id;
    const std::string name = Str(face->text(QAccessible::Name));
    EXPECT_FALSE(name.empty()) << id;
    names.insert(name);
    EXPECT_EQ(Str(face->text(QAccessible::Description)), "off") << id;  // grey at start
  }
  EXPECT_EQ(names.size(), 5u);
  CLedIndicator* led = window_->Led(kTakePicLedId);
  led->Blink(20);
  EXPECT_EQ(Str(Of(led)->text(QAccessible::Description)), "blinking");
  ASSERT_TRUE(WaitUntil([&] { return !led->timer_active(); }));
  EXPECT_EQ(Str(Of(led)->text(QAccessible::Description)), "off");  // dark after the blink
  CLedIndicator* steady = window_->Led(kIdleLedId);
  steady->SetState(0, 0, 64);
  EXPECT_EQ(Str(Of(steady)->text(QAccessible::Description)), "on");
  steady->SetState(0, 1, 64);
  EXPECT_EQ(Str(Of(steady)->text(QAccessible::Description)), "off");
}

TEST_F(AccessibilityTest, TheTreeAndItsItemsTellNamesRolesAndStates) {
  QTreeWidget* tree = window_->command_tree().widget();
  ASSERT_NE(tree, nullptr);
  QAccessibleInterface* face = Of(tree);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(Str(face->text(QAccessible::Name)), "Commands for remote keys");
  EXPECT_TRUE(face->role() == QAccessible::Tree || face->role() == QAccessible::List ||
              face->role() == QAccessible::Table)
      << face->role();
  const std::vector<QIcon> images = LoadStateImages();
  SetStateImage(*tree->topLevelItem(0), kStateLearnt, images);
  SetStateImage(*tree->topLevelItem(1), kStateDisplaced, images);
  struct Case {
    int row;
    const char* name;
    const char* description;
  };
  const Case cases[] = {
      {0, "Take picture", "bound to a key"},
      {1, "Zoom +", "its key moved to another command"},
      {2, "Zoom -", "no key"},
  };
  // The item cells among the tree's accessible children, by their names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* item = nullptr;
    for (int i = 0; i < face->childCount() && item == nullptr; ++i) {
      QAccessibleInterface* child = face->child(i);
      if (child != nullptr && Str(child->text(QAccessible::Name)) == c.name) item = child;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::TreeItem);
    EXPECT_EQ(Str(item->text(QAccessible::Description)), c.description);
    EXPECT_EQ(Str(tree->topLevelItem(c.row)->toolTip(0)), c.description);
  }
}

}  // namespace
}  // namespace veltrop::ui
