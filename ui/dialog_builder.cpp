#include "ui/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include "ui/app_icon.h"
#include "ui/group_frame.h"
#include "ui/led_indicator.h"

namespace veltrop::ui {
namespace {

using resources::ControlKind;
using resources::ControlTemplate;

// a * b / c rounded to the nearest integer, for the non-negative values used here.
int MulDiv(int a, int b, int c) {
  return static_cast<int>((static_cast<long long>(a) * b + c / 2) / c);
}

QWidget* MakeControl(const ControlTemplate& c, QDialog& dialog) {
  // The template's texts are English; a translation, where one is installed, replaces them.
  const QString label =
      c.label[0] == '\0' ? QString() : QCoreApplication::translate("DialogTemplate", c.label);
  switch (c.kind) {
    case ControlKind::kStaticText: {
      auto* w = new QLabel(label, &dialog);
      w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w->setTextFormat(Qt::PlainText);
      return w;
    }
    case ControlKind::kIcon: {
      auto* w = new QLabel(&dialog);
      w->setPixmap(LoadAppIcon().pixmap(32, 32));
      w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return w;
    }
    case ControlKind::kReadOnlyEdit: {
      auto* w = new QLineEdit(&dialog);
      w->setReadOnly(true);
      return w;
    }
    case ControlKind::kNumberEdit: {
      auto* w = new QLineEdit(&dialog);
      w->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), w));
      w->setEnabled(false);
      return w;
    }
    case ControlKind::kDisabledEdit: {
      auto* w = new QLineEdit(&dialog);
      w->setEnabled(false);
      return w;
    }
    case ControlKind::kComboBox:
    case ControlKind::kSortedComboBox: {
      auto* w = new QComboBox(&dialog);
      w->setEditable(true);  // a drop-down box with an edit field
      // Rows go where the settings code puts them (sorted boxes sort themselves there); typed
      // text never becomes a row.
      w->setInsertPolicy(QComboBox::NoInsert);
      w->setProperty("sorted", c.kind == ControlKind::kSortedComboBox);
      w->setEnabled(false);
      return w;
    }
    case ControlKind::kCheckBox:
      return new QCheckBox(label, &dialog);
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton: {
      auto* w = new QPushButton(label, &dialog);
      w->setDefault(c.kind == ControlKind::kDefPushButton);
      return w;
    }
    case ControlKind::kTree: {
      auto* w = new QTreeWidget(&dialog);
      w->setHeaderHidden(true);
      w->setColumnCount(1);
      return w;
    }
    case ControlKind::kLed:
      return new CLedIndicator(&dialog);
    case ControlKind::kGroupBox:
      return new CGroupFrame(label, &dialog);
    case ControlKind::kSunkenBlackFrame: {
      auto* w = new QFrame(&dialog);
      w->setFrameStyle(QFrame::Box | QFrame::Sunken);
      QPalette p = w->palette();
      p.setColor(QPalette::WindowText, Qt::black);
      p.setColor(QPalette::Dark, Qt::black);
      w->setPalette(p);
      return w;
    }
  }
  return nullptr;
}

}  // namespace

DialogUnits DialogUnits::FromFont(const QFont& font) {
  const QFontMetrics fm(font);
  const int letters =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, fm.height()};
}

QRect DialogUnits::ToPixels(const resources::DluRect& r) const {
  const QSize size = ToPixels(r.width, r.height);
  return {MulDiv(r.x, base_x, 4), MulDiv(r.y, base_y, 8), size.width(), size.height()};
}

QSize DialogUnits::ToPixels(int width, int height) const {
  return {MulDiv(width, base_x, 4), MulDiv(height, base_y, 8)};
}

QFont DialogFont(const resources::DialogTemplate& t) {
  QFont font(QString::fromLatin1(t.font_face), t.font_points);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogUnits BuildDialog(QDialog& dialog, const resources::DialogTemplate& t) {
  dialog.setWindowTitle(QCoreApplication::translate("DialogTemplate", t.caption));
  dialog.setFont(DialogFont(t));
  // Caption bar with the close box; no minimise or maximise box; not resizable.
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  const DialogUnits units = DialogUnits::FromFont(dialog.font());
  dialog.setFixedSize(units.ToPixels(t.client_width, t.client_height));

  QLabel* label_before = nullptr;
  for (const ControlTemplate& c : t.controls) {
    QWidget* w = MakeControl(c, dialog);
    w->setObjectName(ControlName(c.id));
    QRect r = units.ToPixels(c.rect);
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      // The template gives the height of the open list; the closed box is as tall as it needs.
      r.setHeight(std::min(r.height(), box->sizeHint().height()));
    }
    w->setGeometry(r);
    if (!c.tab_stop) w->setFocusPolicy(Qt::ClickFocus);
    // A label right before a field or box names it, for screen readers too.
    if (label_before != nullptr && (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))) {
      label_before->setBuddy(w);
      QString name = label_before->text();
      if (name.endsWith(QLatin1Char(':'))) name.chop(1);
      w->setAccessibleName(name);
    }
    label_before = qobject_cast<QLabel*>(w);
  }
  return units;
}

}  // namespace veltrop::ui
