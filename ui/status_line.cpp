#include "ui/status_line.h"

#include <QAccessible>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "ui/accessible_role.h"

namespace veltrop::ui {
namespace {

constexpr int kMargin = 4;
constexpr int kBarWidth = 120;

}  // namespace

void CElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                        shown, foregroundRole());
}

CStatusLine::CStatusLine(QDialog& dialog) : QWidget(&dialog) {
  setObjectName(QStringLiteral("status-line"));
  bar_.setObjectName(QStringLiteral("status-progress"));
  text_.setObjectName(QStringLiteral("status-text"));
  // A status bar to screen readers, which tells each new text (SetText).
  SetAccessibleRole(*this, QAccessible::StatusBar);
  setAccessibleName(tr("Status"));
  bar_.setAccessibleName(tr("Download progress"));
  bar_.setFixedWidth(kBarWidth);
  bar_.setTextVisible(false);
  bar_.hide();
  text_.setTextFormat(Qt::PlainText);
  // A long text ends in an ellipsis at the window's edge rather than widening it.
  text_.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
  layout->addWidget(&bar_);
  layout->addWidget(&text_, 1);

  const int height = QFontMetrics(dialog.font()).height() + 2 * kMargin + kMargin / 2;
  const QSize template_size = dialog.size();
  setGeometry(0, template_size.height(), template_size.width(), height);
  dialog.setFixedSize(template_size.width(), template_size.height() + height);

  brief_timer_.setSingleShot(true);
  connect(&brief_timer_, &QTimer::timeout, this, [this] {
    if (!download_running_) SetText(QString());
  });
}

bool CStatusLine::TextIsCut() const {
  return text_.fontMetrics().horizontalAdvance(text_.text()) > text_.contentsRect().width();
}

void CStatusLine::SetText(const QString& text) {
  text_.setText(text);
  text_.setToolTip(text);  // the whole text, also where the line cuts it
  // The line's description is its text: told as it changes, though the focus is elsewhere.
  setAccessibleDescription(text);
}

void CStatusLine::ShowProgress(int done, int total, const QString& text, int picture) {
  // Within one download the pictures get their names in batches, after later ones began: neither
  // the bar nor the number of the picture being saved goes back.
  if (download_running_) {
    done = std::max(done, bar_.value());
    picture = std::max(picture, current_picture_);
  }
  download_running_ = true;
  current_picture_ = picture;
  brief_timer_.stop();
  bar_.setRange(0, total);
  bar_.setValue(done);
  bar_.show();
  if (!text.isEmpty()) SetText(text);
}

void CStatusLine::ShowResult(const QString& text) {
  download_running_ = false;
  brief_timer_.stop();
  bar_.hide();
  SetText(text);
}

void CStatusLine::ShowBrief(const QString& text) {
  if (download_running_) return;
  bar_.hide();
  SetText(text);
  brief_timer_.start(brief_ms_);
}

void CStatusLine::ShowStopping() { SetText(tr("Stopping after picture %1").arg(current_picture_)); }

}  // namespace veltrop::ui
