/*
 * Puts a row of widgets under a dialog's contents and turns clicks on its buttons into text
 * commands for a callback. The constructor fills the layout first, then measures the row and
 * enlarges the dialog. The spin boxes hold the only state, which StartCommand reads at each click.
 */
#include "ui/time_lapse_control.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <cstdio>
#include <utility>

namespace veltrop::ui {
namespace {

constexpr int kMargin = 6;

// Without Q_OBJECT the class's own tr() would look texts up under QWidget's context, so the
// context is named here.
QString Tr(const char* text) { return QCoreApplication::translate("CTimeLapseControl", text); }

}  // namespace

CTimeLapseControl::CTimeLapseControl(QDialog& dialog, PostFn post)
    : QWidget(&dialog), post_(std::move(post)) {
  setObjectName(QStringLiteral("time-lapse"));
  interval_.setObjectName(QStringLiteral("time-lapse-interval"));
  interval_.setRange(0.5, 86400);
  interval_.setDecimals(1);
  interval_.setSingleStep(0.5);
  interval_.setValue(5);
  interval_.setSuffix(QStringLiteral(" s"));
  interval_.setAccessibleName(Tr("Time-lapse interval"));
  count_.setObjectName(QStringLiteral("time-lapse-count"));
  count_.setRange(0, 99999);
  count_.setSpecialValueText(Tr("until stopped"));
  count_.setAccessibleName(Tr("Time-lapse pictures"));
  start_.setText(Tr("Start"));
  start_.setObjectName(QStringLiteral("time-lapse-start"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
  // this one.
  start_.setAutoDefault(false);
  stop_.setText(Tr("Stop"));
  stop_.setObjectName(QStringLiteral("time-lapse-stop"));
  stop_.setAutoDefault(false);

  auto* label = new QLabel(Tr("Time-lapse every"), this);
  label->setBuddy(&interval_);
  auto* pictures = new QLabel(Tr("pictures"), this);
  pictures->setBuddy(&count_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
  layout->addWidget(label);
  layout->addWidget(&interval_);
  layout->addWidget(pictures);
  layout->addWidget(&count_);
  layout->addStretch(1);
  layout->addWidget(&start_);
  layout->addWidget(&stop_);

  connect(&start_, &QPushButton::clicked, this, [this] { post_(StartCommand()); });
  connect(&stop_, &QPushButton::clicked, this, [this] { post_("INTERVAL 0"); });

  // The old size is read before the dialog grows: at 300 high with a row of 40, the row starts at
  // y = 300 and the dialog becomes 340.
  const int height = sizeHint().height();
  const QSize size = dialog.size();
  setGeometry(0, size.height(), size.width(), height);
  dialog.setFixedSize(size.width(), size.height() + height);
}

std::string CTimeLapseControl::StartCommand() const {
  char command[64];
  std::snprintf(command, sizeof command, "INTERVAL %.1f", interval_.value());
  std::string text = command;
  // With 12 pictures " 12" is appended; 0 appends nothing, which means until stopped.
  if (count_.value() > 0) text += " " + std::to_string(count_.value());
  return text;
}

}  // namespace veltrop::ui
