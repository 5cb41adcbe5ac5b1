#include "ui/preview.h"

#include <QByteArrayView>

#include <cmath>
#include <new>

namespace veltrop::ui {
namespace {

constexpr double kHundredthsOfMmPerMetre = 100000.0;
constexpr double kHundredthsOfMmPerInch = 2540.0;

// The resolution the decoder leaves on a picture whose bytes name none: that of a fresh image.
int DefaultDotsPerMetre(bool vertical) {
  const QImage fresh(1, 1, QImage::Format_RGB32);
  return vertical ? fresh.dotsPerMeterY() : fresh.dotsPerMeterX();
}

int Rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

std::unique_ptr<uint8_t[]> AllocatePreviewBuffer(int32_t size) {
  if (size <= 0 || size > kMaxPreviewBytes) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

QImage DecodePreview(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return {};
  return QImage::fromData(
      QByteArrayView(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)));
}

QSize PhysicalSize(const QImage& picture) {
  const int dpm_x = picture.dotsPerMeterX();
  const int dpm_y = picture.dotsPerMeterY();
  if (picture.isNull() || dpm_x <= 0 || dpm_y <= 0) return {};
  if (dpm_x == DefaultDotsPerMetre(false) && dpm_y == DefaultDotsPerMetre(true)) return {};
  return {Rounded(picture.width() * kHundredthsOfMmPerMetre / dpm_x),
          Rounded(picture.height() * kHundredthsOfMmPerMetre / dpm_y)};
}

QSize DrawSize(const QImage& picture, int dpi_x, int dpi_y) {
  const QSize physical = PhysicalSize(picture);
  if (physical.isEmpty()) return picture.size();
  return {Rounded(physical.width() * static_cast<double>(dpi_x) / kHundredthsOfMmPerInch),
          Rounded(physical.height() * static_cast<double>(dpi_y) / kHundredthsOfMmPerInch)};
}

QRect PreviewTarget(QSize draw_size, int client_width) {
  return {client_width - draw_size.width() - kPreviewRightMargin, kPreviewTop, draw_size.width(),
          draw_size.height()};
}

QRect PreviewBand(const QRect& client) {
  const int right = client.x() + client.width();  // one past the last column
  return QRect(QPoint(right - 180, client.y()), QPoint(right - 1, 199));
}

}  // namespace veltrop::ui
