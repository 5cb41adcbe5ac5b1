/*
 * Keeps the latest camera frame and draws it, whole or enlarged, centred below a bar of zoom
 * buttons and overlay tick boxes. A new frame or a changed tick box runs Recompute, which refills
 * the picture and histogram that paintEvent only reads. Source picks the part of the frame to draw
 * and Target the rectangle it fills; painting and mouse clicks share both, so a click maps back to
 * the pixel seen under it.
 */
#include "ui/live_view_window.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/focus_view.h"

namespace veltrop::ui {
namespace {

// The class has no Q_OBJECT, so the inherited tr() would look texts up under QWidget; the context
// is named here instead.
QString Tr(const char* text) { return QCoreApplication::translate("CLiveViewWindow", text); }

// 256 wide gives each brightness count its own pixel column.
constexpr QSize kHistogramSize{256, 80};
constexpr int kMargin = 8;

}  // namespace

CLiveViewWindow::CLiveViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("live-view-window"));
  setWindowTitle(Tr("Live view"));
  setMinimumSize(320, 240);
  resize(900, 640);
  bar_ = new QWidget(this);
  auto* bar = new QHBoxLayout(bar_);
  bar->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
  const auto zoom_button = [&](QPushButton& button, const char* text, int zoom) {
    button.setText(QString::fromLatin1(text));
    button.setObjectName(QStringLiteral("zoom-%1").arg(zoom));
    button.setCheckable(true);
    button.setAccessibleName(Tr("Zoom %1").arg(QString::fromLatin1(text)));
    connect(&button, &QPushButton::clicked, this, [this, zoom] { SetZoom(zoom); });
    bar->addWidget(&button);
  };
  zoom_button(zoom1_, "1x", 1);
  zoom_button(zoom2_, "2x", 2);
  zoom_button(zoom4_, "4x", 4);
  peaking_box_.setText(Tr("Focus peaking"));
  peaking_box_.setObjectName(QStringLiteral("focus-peaking"));
  histogram_box_.setText(Tr("Histogram"));
  histogram_box_.setObjectName(QStringLiteral("histogram"));
  // toggled also fires when SetPeaking changes the box, so code and user take the same path.
  connect(&peaking_box_, &QCheckBox::toggled, this, [this] {
    Recompute();
    update();
  });
  connect(&histogram_box_, &QCheckBox::toggled, this, [this] {
    Recompute();
    update();
  });
  bar->addSpacing(kMargin);
  bar->addWidget(&peaking_box_);
  bar->addWidget(&histogram_box_);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
  layout->addStretch(1);
  SetZoom(1);
}

void CLiveViewWindow::ShowFrame(const QImage& frame) {
  // The chosen point survives frames of the same size; a new size moves it to the middle, 960,640
  // for 1920x1280.
  if (frame.size() != frame_.size()) centre_ = QPoint(frame.width() / 2, frame.height() / 2);
  frame_ = frame;
  Recompute();
  update();
}

void CLiveViewWindow::Recompute() {
  FocusOverlay overlay =
      MakeFocusOverlay(frame_, peaking_box_.isChecked(), histogram_box_.isChecked());
  shown_ = std::move(overlay.shown);
  // While unticked the old counts stay; ticking the box recomputes them before the next paint.
  if (histogram_box_.isChecked()) histogram_ = overlay.counts;
}

void CLiveViewWindow::SetZoom(int zoom) {
  zoom_ = zoom == 2 || zoom == 4 ? zoom : 1;
  // A click toggles a checkable button by itself, so all three are set again: clicking the active
  // zoom leaves it checked. setChecked does not emit clicked, so this cannot recurse.
  zoom1_.setChecked(zoom_ == 1);
  zoom2_.setChecked(zoom_ == 2);
  zoom4_.setChecked(zoom_ == 4);
  update();
}

QRect CLiveViewWindow::Source() const {
  if (frame_.isNull()) return {};
  return ZoomSource(frame_.size(), zoom_, centre_);
}

QRect CLiveViewWindow::Target() const {
  const QRect source = Source();
  const QRect area(0, bar_->height(), width(), std::max(1, height() - bar_->height()));
  if (source.isEmpty()) return {};
  // A 640x480 source in a 900x600 area becomes 800x600, with 50 pixels free on either side.
  QSize size = source.size().scaled(area.size(), Qt::KeepAspectRatio);
  // A very long, thin source could otherwise scale to a side of zero.
  size = size.expandedTo(QSize(1, 1));
  return QRect(area.x() + (area.width() - size.width()) / 2,
               area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
}

void CLiveViewWindow::mousePressEvent(QMouseEvent* event) {
  const QRect target = Target(), source = Source();
  // Without a frame the target is empty and contains no point, so the divisions below never see a
  // zero size.
  if (event->button() != Qt::LeftButton || !target.contains(event->position().toPoint())) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The point clicked, in the frame's pixels: the next zoom is centred on it.
  const QPointF at = event->position() - target.topLeft();
  // With 640 source pixels drawn 800 wide, a click 200 from the left edge lands 160 pixels into
  // the source.
  centre_ = QPoint(source.x() + static_cast<int>(at.x() * source.width() / target.width()),
                   source.y() + static_cast<int>(at.y() * source.height() / target.height()));
  if (zoom_ == 1) SetZoom(2);
  update();
}

void CLiveViewWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect target = Target(), source = Source();
  // Black around the picture only: the picture covers the rest.
  painter.setClipRegion(QRegion(rect()).subtracted(target));
  painter.fillRect(rect(), Qt::black);
  // The clip leaves out the target, so the picture would not appear with it still on.
  painter.setClipping(false);
  if (target.isEmpty()) return;
  painter.drawImage(target, shown_, source);
  if (histogram_box_.isChecked()) {
    // At least 1, so that all-zero counts do not divide by zero.
    const int most = std::max(1, *std::max_element(histogram_.begin(), histogram_.end()));
    const QRect box(width() - kHistogramSize.width() - kMargin,
                    height() - kHistogramSize.height() - kMargin, kHistogramSize.width(),
                    kHistogramSize.height());
    painter.fillRect(box, QColor(0, 0, 0, 160));
    QPainterPath path(box.bottomLeft());
    for (int i = 0; i < 256; ++i) {
      // Heights are relative to the largest count: half of it rises 40 of the 80 pixels.
      path.lineTo(box.left() + i,
                  box.bottom() - histogram_[static_cast<size_t>(i)] * box.height() / most);
    }
    path.lineTo(box.bottomRight());
    painter.fillPath(path, QColor(230, 230, 230, 200));
  }
}

}  // namespace veltrop::ui
