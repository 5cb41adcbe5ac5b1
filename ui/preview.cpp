#include "ui/preview.h"

#include <QByteArrayView>

#include <new>

namespace veltrop::ui {

std::unique_ptr<uint8_t[]> AllocatePreviewBuffer(int32_t size) {
  if (size <= 0 || size > kMaxPreviewBytes) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

QImage DecodePreview(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return {};
  return QImage::fromData(
      QByteArrayView(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)));
}

QRect PreviewTarget(QSize draw_size, int client_width) {
  return {client_width - draw_size.width() - kPreviewRightMargin, kPreviewTop, draw_size.width(),
          draw_size.height()};
}

QRect PreviewBand(const QRect& client, const QRect& picture) {
  const int right = client.x() + client.width();  // one past the last column
  return QRect(QPoint(right - 180, client.y()), QPoint(right - 1, 199)) | picture;
}

}  // namespace veltrop::ui
