#include "ui/preview.h"

#include <QByteArrayView>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace veltrop::ui {

QImage DecodePreview(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return {};
  return QImage::fromData(
      QByteArrayView(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)));
}

QRect PreviewTarget(QSize draw_size, int client_width) {
  return {client_width - draw_size.width() - kPreviewRightMargin, kPreviewTop, draw_size.width(),
          draw_size.height()};
}

QSize PreviewDrawSize(QSize size, const QRect& frame, int client_width) {
  if (frame.isEmpty() || frame.contains(PreviewTarget(size, client_width))) return size;
  // The room between the frame's inside left edge and the picture's right edge, and between the
  // picture's top and the frame's inside bottom.
  const int right = client_width - kPreviewRightMargin;
  const QSize room(std::max(1, right - frame.left()),
                   std::max(1, frame.top() + frame.height() - std::max(kPreviewTop, frame.top())));
  // A small picture can fail the contains test just because the frame ends left of its right edge.
  // Scaling would then enlarge it to fill the room, so it keeps its size.
  if (size.width() <= room.width() && size.height() <= room.height()) return size;
  // In a room of 183 x 125, a 320 x 240 picture becomes 166 x 125. A very flat one could round to
  // height 0, hence the minimum.
  return size.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QRect PreviewBand(const QRect& client, const QRect& picture) {
  const int right = client.x() + client.width();  // one past the last column
  return QRect(QPoint(right - 180, client.y()), QPoint(right - 1, 199)) | picture;
}

QRect CPreview::Rect(int client_width) const {
  if (picture_.isNull()) return {};
  return PreviewTarget(PreviewDrawSize(picture_.size(), frame_, client_width), client_width);
}

void CPreview::SetBytes(const std::vector<uint8_t>& bytes) {
  SetPicture(DecodePreview(bytes.data(), bytes.size()));
}

void CPreview::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  // Draw checks the cached copy by size alone, so an old copy would be painted for a new picture
  // drawn at the same size.
  scaled_ = QImage();
}

QRect CPreview::MarkBandUnerased(const QRect& client) {
  // Inside the frame only: a repaint without erasing beyond it would leave the controls beside it
  // (the "Prog" box, the receiver LED) drawn over their own last picture at every new preview.
  QRect band = PreviewBand(client, Rect(client.width()));
  if (!frame_.isEmpty()) band &= frame_;
  unerased_band_ += band;
  return band;
}

bool CPreview::NeedsErase(const QRegion& dirty) {
  // Decided before the marks are subtracted, since the subtraction removes exactly what this
  // compares with.
  const bool erase = unerased_band_.isEmpty() || !(dirty - unerased_band_).isEmpty();
  unerased_band_ -= dirty;
  return erase;
}

void CPreview::Draw(QPainter& painter, int client_width) const {
  if (picture_.isNull()) return;
  const QRect target = Rect(client_width);
  if (target.size() == picture_.size()) {
    painter.drawImage(target, picture_);
    return;
  }
  if (scaled_.size() != target.size()) {
    scaled_ = picture_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  painter.drawImage(target.topLeft(), scaled_);
}

}  // namespace veltrop::ui
