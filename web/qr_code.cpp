/*
 * Encodes a text with libqrencode and paints its module grid into an image, one filled square per
 * dark module on a white ground.
 */
#include "web/qr_code.h"

#include <qrencode.h>

#include <QColor>
#include <QPainter>

#include <memory>

namespace veltrop::web {

QImage QrCodeImage(const QString& text, int module_pixels) {
  const QByteArray bytes = text.toUtf8();
  // Size 0 lets the library choose the smallest version that fits; the deleter frees the code on
  // every return.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code) return {};
  constexpr int kQuietModules = 4;
  const int width = code->width;
  // The quiet zone counts on both sides: 25 modules at 4 pixels give (25 + 8) * 4 = 132.
  const int side = (width + 2 * kQuietModules) * module_pixels;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bit 0 of each module is its colour: 1 dark.
      if ((code->data[y * width + x] & 1) == 0) continue;
      painter.fillRect((x + kQuietModules) * module_pixels, (y + kQuietModules) * module_pixels,
                       module_pixels, module_pixels, Qt::black);
    }
  }
  return image;
}

}  // namespace veltrop::web
