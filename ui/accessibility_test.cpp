// What a screen reader sees of the main window, read through Qt's accessibility interface.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
// Qt's platform accessibility, which screen readers turn on: tests turn it on to see the events.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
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
#include "ui/status_line.h"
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
  // Go by the label on screen, not by the constant's name: kCameraTypeFieldId goes with "Ver" and
  // kVersionFieldId with "Type".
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
    // Stays empty if there is no label relation, so the comparison below fails for a control
    // without one, whatever its own name.
    std::string labelled_by;
    // Each pair is another object and what it is to this one: its label.
    for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
      if (relation & QAccessible::Label) labelled_by = Str(other->text(QAccessible::Name));
    }
    // A label's own text may end in a colon: "Ver:" is compared as "Ver".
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
  // The LEDs must not have been switched before this loop, since each is expected to read "off".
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
  // Five distinct names from five LEDs: no two are announced alike.
  EXPECT_EQ(names.size(), 5u);
  CLedIndicator* led = window_->Led(kTakePicLedId);
  led->Blink(20);
  // No events have been processed since Blink(), so a timer cannot have ended the blink yet.
  EXPECT_EQ(Str(Of(led)->text(QAccessible::Description)), "blinking");
  ASSERT_TRUE(WaitUntil([&] { return !led->timer_active(); }));
  EXPECT_EQ(Str(Of(led)->text(QAccessible::Description)), "off");  // dark after the blink
  CLedIndicator* steady = window_->Led(kIdleLedId);
  steady->SetState(0, 0, 64);
  EXPECT_EQ(Str(Of(steady)->text(QAccessible::Description)), "on");
  // Only the second argument changed: 0 read as "on", 1 reads as "off".
  steady->SetState(0, 1, 64);
  EXPECT_EQ(Str(Of(steady)->text(QAccessible::Description)), "off");
}

TEST_F(AccessibilityTest, TheTreeAndItsItemsTellNamesRolesAndStates) {
  QTreeWidget* tree = window_->command_tree().widget();
  ASSERT_NE(tree, nullptr);
  QAccessibleInterface* face = Of(tree);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(Str(face->text(QAccessible::Name)), "Commands for remote keys");
  // Any of three container roles passes; a failure prints the one found.
  EXPECT_TRUE(face->role() == QAccessible::Tree || face->role() == QAccessible::List ||
              face->role() == QAccessible::Table)
      << face->role();
  const std::vector<QIcon> images = LoadStateImages();
  // Row 0 is marked learnt and row 1 displaced; row 2 is left alone, to show what an item says by
  // default.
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
    // Searches by name and stops at the first match, so the test relies on no fixed index in the
    // child list; null children are skipped.
    for (int i = 0; i < face->childCount() && item == nullptr; ++i) {
      QAccessibleInterface* child = face->child(i);
      if (child != nullptr && Str(child->text(QAccessible::Name)) == c.name) item = child;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::TreeItem);
    EXPECT_EQ(Str(item->text(QAccessible::Description)), c.description);
    // The tooltip must carry the same words as the accessible description, so a change to one
    // needs the other.
    EXPECT_EQ(Str(tree->topLevelItem(c.row)->toolTip(0)), c.description);
  }
}

// Every control a user reaches with Tab, and every one that tells something without taking the
// focus (LEDs, status line, progress bar, preview), has a role of its kind and a name, with
// everything the options add.
TEST(AccessibilityOfEveryControl, EveryReachableControlHasARoleAndAName) {
  TestApplication();
  FakeCameraLink camera;
  FakeReceiverLink receiver;  // found no port: its box shows no text
  CMainDlg window(camera, receiver, [](std::string) {},
                  {.status_line = true, .edit_settings = true, .menu_button = true});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window) || !w->isEnabled()) continue;
    // A box's own edit field and list are reached through the box.
    if (qobject_cast<QComboBox*>(w->parentWidget()) != nullptr) continue;
    const bool tells = qobject_cast<CLedIndicator*>(w) != nullptr ||
                       qobject_cast<CStatusLine*>(w) != nullptr ||
                       qobject_cast<QProgressBar*>(w) != nullptr;
    if ((w->focusPolicy() & Qt::TabFocus) || tells) controls.push_back(w);
  }
  QProgressBar* bar = window.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  if (std::find(controls.begin(), controls.end(), bar) == controls.end()) controls.push_back(bar);
  const QRect frame = window.preview().frame();
  for (QFrame* f : window.findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
    if (f->metaObject() == &QFrame::staticMetaObject && f->geometry().contains(frame)) {
      controls.push_back(f);
    }
  }
  ASSERT_GT(controls.size(), 30u);
  std::set<QAccessible::Role> roles;
  for (QWidget* w : controls) {
    SCOPED_TRACE(testing::Message() << w->metaObject()->className() << " " << Str(w->objectName()));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->role(), QAccessible::NoRole);
    EXPECT_NE(face->role(), QAccessible::Client);  // a generic widget: says nothing of its kind
    EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty());
    roles.insert(face->role());
  }
  for (QAccessible::Role role : {QAccessible::Graphic, QAccessible::StatusBar,
                                 QAccessible::ProgressBar, QAccessible::Indicator}) {
    EXPECT_TRUE(roles.contains(role)) << role;
  }
}

// The status line tells screen readers each new text as it comes, wherever the focus is.
TEST(AccessibilityOfEveryControl, TheStatusLineTellsEachNewText) {
  TestApplication();
  QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
  ASSERT_NE(platform, nullptr);
  platform->setActive(true);
  static std::vector<std::pair<QObject*, QAccessible::Event>> events;
  events.clear();
  QAccessible::installUpdateHandler(
      [](QAccessibleEvent* event) { events.emplace_back(event->object(), event->type()); });
  FakeCameraLink camera;
  FakeReceiverLink receiver;
  CMainDlg window(camera, receiver, [](std::string) {}, {.status_line = true});
  window.show();
  CStatusLine* line = window.status_line();
  ASSERT_NE(line, nullptr);
  events.clear();
  StatusReport report;
  report.kind = StatusReport::Kind::kBrief;
  report.text = "Picture taken (13 on the card)";
  window.ShowStatus(report);
  QAccessible::installUpdateHandler(nullptr);
  platform->setActive(false);
  const bool told = std::any_of(events.begin(), events.end(), [line](const auto& e) {
    return e.first == line && e.second == QAccessible::DescriptionChanged;
  });
  EXPECT_TRUE(told) << "no change event of the status line";
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(line);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::StatusBar);
  EXPECT_EQ(Str(face->text(QAccessible::Name)), "Status");
  EXPECT_EQ(Str(face->text(QAccessible::Description)), report.text);
}

}  // namespace
}  // namespace veltrop::ui
