#include "ui/preview.h"

#include <QByteArrayView>
#include <QPainter>

#include <new>

#include "camera/camera.h"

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

QRect CPreview::Rect(int client_width) const {
  if (picture_.isNull()) return {};
  return PreviewTarget(picture_.size(), client_width);
}

void CPreview::ReadFrom(CCamera& camera) {
  std::unique_ptr<uint8_t[]> bytes;
  const int32_t size = camera.ReadPicture(0, [&bytes](int32_t n) -> void* {
    bytes = AllocatePreviewBuffer(n);
    return bytes.get();
  });
  picture_ = QImage();
  if (bytes) picture_ = DecodePreview(bytes.get(), static_cast<size_t>(size));
}

QRect CPreview::MarkBandUnerased(const QRect& client) {
  const QRect band = PreviewBand(client, Rect(client.width()));
  unerased_band_ += band;
  return band;
}

bool CPreview::NeedsErase(const QRegion& dirty) {
  const bool erase = unerased_band_.isEmpty() || !(dirty - unerased_band_).isEmpty();
  unerased_band_ -= dirty;
  return erase;
}

void CPreview::Draw(QPainter& painter, int client_width) const {
  if (!picture_.isNull()) painter.drawImage(Rect(client_width), picture_);
}

}  // namespace veltrop::ui
