// Pictures for widget tests, made here rather than by a camera: a 24-bit BMP whose pixels depend
// on a seed, so that pictures of different seeds differ everywhere a test looks.
#ifndef VELTROP_UI_TEST_PICTURES_H_
#define VELTROP_UI_TEST_PICTURES_H_

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <vector>

namespace veltrop::ui {

// A width x height BMP of 24 bits a pixel that names 72 dpi, as a camera's preview does.
inline std::vector<uint8_t> TestBmp(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y,
                     qRgb((x * 7 + seed * 31) & 0xFF, (y * 5 + seed * 17) & 0xFF,
                          ((x + y) * 3 + seed * 13) & 0xFF));
    }
  }
  constexpr int kDotsPerMetreAt72Dpi = 2835;
  image.setDotsPerMeterX(kDotsPerMetreAt72Dpi);
  image.setDotsPerMeterY(kDotsPerMetreAt72Dpi);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  const QByteArray& bytes = buffer.data();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace veltrop::ui

#endif  // VELTROP_UI_TEST_PICTURES_H_
