#include "ui/led_indicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

#include "resources/image_paths.h"

namespace veltrop::ui {
namespace {

// Screen readers see an LED as an indicator; its name is given by the window, its state is the
// description (LedStateText).
QAccessibleInterface* LedAccessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("veltrop::ui::CLedIndicator") && object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Indicator);
  }
  return nullptr;
}

constexpr int kCell = 16;
constexpr QRgb kTransparentKey = 0xFF00FF;  // magenta, compared without alpha

// The cell with its magenta pixels made fully transparent and all others fully opaque, so that
// painting it over anything leaves exactly the background under magenta and exactly the cell's
// colour elsewhere. Parts outside the sheet come out black.
QImage MaskedCell(const QImage& sheet, int x, int y) {
  QImage cell = sheet.copy(x, y, kCell, kCell).convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < kCell; ++row) {
    auto* line = reinterpret_cast<QRgb*>(cell.scanLine(row));
    for (int col = 0; col < kCell; ++col) {
      const QRgb rgb = line[col] & 0xFFFFFF;
      line[col] = rgb == kTransparentKey ? 0 : (0xFF000000 | rgb);
    }
  }
  return cell;
}

}  // namespace

CLedIndicator::CLedIndicator(QWidget* parent)
    : QWidget(parent),
      sheet_(QImage(QString::fromLatin1(resources::kLedSheetPath))
                 .convertToFormat(QImage::Format_RGB32)) {
  // No background erase: the control draws only its cell, and what lies under the cell's
  // transparent pixels and around it is the parent's own painting.
  setAutoFillBackground(false);
  static const bool factory_installed = [] {
    QAccessible::installFactory(LedAccessible);
    return true;
  }();
  (void)factory_installed;
  UpdateAccessibleState();
}

CLedIndicator::~CLedIndicator() = default;

QString CLedIndicator::StateText() const {
  if (blink_timer_.isActive()) return QCoreApplication::translate("CLedIndicator", "blinking");
  if (column_ == 0) return QCoreApplication::translate("CLedIndicator", "on");
  return QCoreApplication::translate("CLedIndicator", "off");
}

void CLedIndicator::UpdateAccessibleState() {
  const QString state = StateText();
  if (accessibleDescription() != state) setAccessibleDescription(state);
}

void CLedIndicator::SetState(int32_t row_offset, int32_t column, int32_t row_base) {
  row_offset_ = row_offset;
  column_ = column;
  row_base_ = row_base;
  UpdateAccessibleState();
  repaint();  // at once, whether or not an update is pending
}

void CLedIndicator::Blink(uint32_t ms) {
  if (QThread::currentThread() == thread()) {
    BlinkOnWindowThread(ms);
  } else {
    // Widgets and their timers belong to the window thread; a blink from a worker runs there.
    QMetaObject::invokeMethod(
        this, [this, ms] { BlinkOnWindowThread(ms); }, Qt::QueuedConnection);
  }
}

void CLedIndicator::BlinkOnWindowThread(uint32_t ms) {
  SetState(row_offset_, 0, row_base_);
  // Starting a running timer restarts its time.
  blink_timer_.start(static_cast<int>(std::min<uint32_t>(ms, INT_MAX)), this);
  UpdateAccessibleState();
}

void CLedIndicator::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_timer_.timerId()) {
    blink_timer_.stop();
    SetState(row_offset_, 1, row_base_);
  }
  QWidget::timerEvent(event);
}

void CLedIndicator::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  DrawCell(painter, row_offset_, column_, row_base_);
}

QPoint CLedIndicator::CellPosition(QSize client) {
  if (client.width() >= kCell && client.height() >= kCell) {
    return {(client.width() - kCell) / 2, (client.height() - kCell) / 2};
  }
  return {0, 0};
}

void CLedIndicator::DrawCell(QPainter& surface, int32_t row_offset, int32_t column,
                             int32_t row_base) const {
  // 64-bit sums: out-of-range values must not overflow, they just select no sheet pixels.
  const long long x = 16LL * column, y = static_cast<long long>(row_offset) + row_base;
  const auto clamp = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, -kCell, INT_MAX / 2));
  };
  surface.save();
  surface.setCompositionMode(QPainter::CompositionMode_SourceOver);
  surface.drawImage(CellPosition(size()), MaskedCell(sheet_, clamp(x), clamp(y)));
  surface.restore();
}

}  // namespace veltrop::ui
