#include "ui/group_frame.h"

#include <qdrawutil.h>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace veltrop::ui {

CGroupFrame::CGroupFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

int CGroupFrame::LineY() const { return QFontMetrics(font()).height() / 2; }

void CGroupFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An etched line: a dark one with a light one inside.
  qDrawShadeRect(&painter, rect().adjusted(0, LineY(), 0, 0), palette(), /*sunken=*/true,
                 /*lineWidth=*/1);
  if (title().isEmpty()) return;
  const QFontMetrics metrics(font());
  const int gap = 2;  // around the caption, where the line stops
  const QRect caption(metrics.averageCharWidth(), 0, metrics.horizontalAdvance(title()) + 2 * gap,
                      metrics.height());
  painter.fillRect(caption, palette().brush(backgroundRole()));
  style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                        isEnabled(), title(), QPalette::WindowText);
}

}  // namespace veltrop::ui
