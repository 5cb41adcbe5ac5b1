/*
 * Checks that dialog templates turn into Qt widgets of the right class, place, size and state. The
 * first two tests cover the unit arithmetic alone, with fixed units and with units measured from a
 * font. The others build whole dialogs through BuildDialog and inspect the result, either walking
 * the children in template order or looking them up by id with FindControl. Tests that touch fonts
 * or widgets call TestApplication first, since Qt needs an application object before either is
 * used.
 */
#include "ui/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "resources/dialog_templates.h"
#include "ui/group_frame.h"
#include "ui/led_indicator.h"
#include "ui/test_application.h"

namespace veltrop::ui {
namespace {

using resources::ControlKind;

TEST(DialogUnits, ScaleByAQuarterCharacterAcrossAndAnEighthDown) {
  const DialogUnits units{6, 13};
  // Across, 50 * 6 / 4 = 75 and 175 * 6 / 4 = 262.5, which rounds up to 263; down, 5 * 13 / 8 =
  // 8.125 gives 8 and 13 * 13 / 8 = 21.125 gives 21.
  EXPECT_EQ(units.ToPixels({50, 5, 175, 13}), QRect(75, 8, 263, 21));
  EXPECT_EQ(units.ToPixels(367, 341), QSize(551, 554));
  EXPECT_EQ(units.ToPixels({0, 0, 1, 1}), QRect(0, 0, 2, 2));  // 1.5 and 1.625 round up
  const DialogUnits wide{8, 16};
  EXPECT_EQ(wide.ToPixels({120, 85, 8, 10}), QRect(240, 170, 16, 20));
}

TEST(DialogUnits, ComeFromTheFontsAverageLetterWidthAndHeight) {
  TestApplication();
  const QFont font = DialogFont(resources::MainDialogTemplate());
  const DialogUnits units = DialogUnits::FromFont(font);
  const QFontMetrics fm(font);
  EXPECT_EQ(units.base_y, fm.height());
  const double average =
      fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  // FromFont rounds the average to a whole pixel, so it can be off by half: a total of 338 gives
  // (338 / 26 + 1) / 2 = 7 against 6.5. The extra 0.01 is slack for floating point.
  EXPECT_NEAR(units.base_x, average, 0.51);
}

// Which widget class each kind of control becomes.
bool HasClassOfKind(QWidget* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::kStaticText:
    case ControlKind::kIcon:
      return qobject_cast<QLabel*>(w) != nullptr;
    case ControlKind::kReadOnlyEdit:
    case ControlKind::kNumberEdit:
    case ControlKind::kDisabledEdit:
      return qobject_cast<QLineEdit*>(w) != nullptr;
    case ControlKind::kComboBox:
    case ControlKind::kSortedComboBox:
      return qobject_cast<QComboBox*>(w) != nullptr;
    case ControlKind::kCheckBox:
      return qobject_cast<QCheckBox*>(w) != nullptr;
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton:
      return qobject_cast<QPushButton*>(w) != nullptr;
    case ControlKind::kTree:
      return qobject_cast<QTreeWidget*>(w) != nullptr;
    case ControlKind::kLed:
      return qobject_cast<CLedIndicator*>(w) != nullptr;
    case ControlKind::kGroupBox:
      return qobject_cast<CGroupFrame*>(w) != nullptr;
    case ControlKind::kSunkenBlackFrame:
      return qobject_cast<QFrame*>(w) != nullptr;
  }
  // Reached only by a kind without a case above, so a new ControlKind fails the test until it is
  // listed here.
  return false;
}

TEST(BuildDialog, MakesEveryControlOfEachTemplateInPlace) {
  TestApplication();
  for (const resources::DialogTemplate* t :
       {&resources::AboutDialogTemplate(), &resources::MainDialogTemplate(),
        &resources::WaitingDialogTemplate()}) {
    SCOPED_TRACE(t->id);
    QDialog dialog;
    const DialogUnits units = BuildDialog(dialog, *t);
    EXPECT_EQ(dialog.windowTitle().toStdString(), t->caption);
    EXPECT_EQ(dialog.size(), units.ToPixels(t->client_width, t->client_height));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // not resizable
    // Direct children only: the tree and the editable boxes have inner widgets of their own, which
    // would upset the count and the order.
    const QList<QWidget*> children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Must be an ASSERT, because the loop indexes children by template position.
    ASSERT_EQ(children.size(), static_cast<qsizetype>(t->controls.size()));
    for (size_t i = 0; i < t->controls.size(); ++i) {
      const resources::ControlTemplate& c = t->controls[i];
      SCOPED_TRACE(testing::Message() << "control " << c.id << " '" << c.label << "'");
      QWidget* w = children[static_cast<qsizetype>(i)];
      EXPECT_EQ(w->objectName(), QString::number(c.id));
      EXPECT_TRUE(HasClassOfKind(w, c.kind));
      const QRect want = units.ToPixels(c.rect);
      EXPECT_EQ(w->pos(), want.topLeft());
      EXPECT_EQ(w->width(), want.width());
      // BuildDialog caps a box's height at its size hint, as the template's height is that of the
      // open list.
      if (qobject_cast<QComboBox*>(w) == nullptr) {
        EXPECT_EQ(w->height(), want.height());
      }
      const bool disabled =
          c.kind == ControlKind::kComboBox || c.kind == ControlKind::kSortedComboBox ||
          c.kind == ControlKind::kNumberEdit || c.kind == ControlKind::kDisabledEdit;
      EXPECT_EQ(w->isEnabled(), !disabled);
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        EXPECT_EQ(edit->isReadOnly(), c.kind == ControlKind::kReadOnlyEdit);
      }
      if (auto* button = qobject_cast<QPushButton*>(w)) {
        EXPECT_EQ(button->text().toStdString(), c.label);
        EXPECT_EQ(button->isDefault(), c.kind == ControlKind::kDefPushButton);
      }
      if (auto* label = qobject_cast<QLabel*>(w); label && c.kind == ControlKind::kStaticText) {
        EXPECT_EQ(label->text().toStdString(), c.label);
      }
    }
  }
}

// The receiver's controls sit inside their group frame: below its drawn top line (found on the
// screen, right of the caption) and within its sides.
TEST(BuildDialog, TheReceiverControlsLieInsideTheirGroupFrame) {
  TestApplication();
  QDialog dialog;
  BuildDialog(dialog, resources::MainDialogTemplate());
  CGroupFrame* frame = nullptr;
  for (auto* f : dialog.findChildren<CGroupFrame*>()) {
    if (f->title() == "IR receiver settings") frame = f;
  }
  ASSERT_NE(frame, nullptr);
  dialog.show();
  const QImage shot = frame->grab().toImage();
  // Ten pixels in from the right edge, to be clear of the caption text.
  const int x = frame->width() - 10;
  int line = 0;
  while (line < shot.height() && shot.pixel(x, line) == shot.pixel(x, 0)) ++line;
  // The scan stops at the first row whose colour differs from row 0; reaching the bottom means
  // nothing was drawn in this column.
  ASSERT_LT(line, shot.height()) << "no line drawn";
  EXPECT_EQ(line, frame->LineY());
  // The line is measured from the frame's top, the geometry from the dialog's. With the frame at y
  // = 100 and the line at 6, the inside starts at 107.
  const QRect inside = frame->geometry().adjusted(1, line + 1, -1, -1);
  for (int id : {1019, 1014, 1039, 1010}) {
    SCOPED_TRACE(id);
    // Looked up as plain QWidget because the four ids belong to different classes.
    QWidget* control = FindControl<QWidget>(dialog, id);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(inside.contains(control->geometry())) << control->y() << " below " << inside.y();
  }
}

TEST(BuildDialog, FieldsAreFoundByIdAndTheVerFieldIsNoTabStop) {
  TestApplication();
  QDialog dialog;
  BuildDialog(dialog, resources::MainDialogTemplate());
  ASSERT_NE(FindControl<QLineEdit>(dialog, 1049), nullptr);
  EXPECT_EQ(FindControl<QLineEdit>(dialog, 1049)->focusPolicy(), Qt::ClickFocus);
  // Focus policies are bit flags, so this tests the Tab bit alone and allows click focus beside
  // it.
  EXPECT_TRUE(FindControl<QLineEdit>(dialog, 1052)->focusPolicy() & Qt::TabFocus);
  EXPECT_NE(FindControl<QTreeWidget>(dialog, 1010), nullptr);
  EXPECT_EQ(FindControl<QComboBox>(dialog, 1010), nullptr);  // wrong kind: not found
  EXPECT_EQ(FindControl<QCheckBox>(dialog, 1014)->text(), "Prog");
  // The numbers-only fields take digits and nothing else.
  QLineEdit* zoom = FindControl<QLineEdit>(dialog, 1084);
  ASSERT_NE(zoom->validator(), nullptr);
  QString text = "12a";
  int pos = 0;
  // The validator is asked directly, as BuildDialog creates number fields disabled. No further
  // typing could make "12a" match, hence Invalid rather than Intermediate.
  EXPECT_EQ(zoom->validator()->validate(text, pos), QValidator::Invalid);
  text = "120";
  EXPECT_EQ(zoom->validator()->validate(text, pos), QValidator::Acceptable);
}

}  // namespace
}  // namespace veltrop::ui
