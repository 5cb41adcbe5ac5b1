#include "web/qr_code.h"

#include <gtest/gtest.h>

#include <QColor>

namespace veltrop::web {
namespace {

bool Dark(const QImage& image, int module_x, int module_y, int pixels) {
  return qGray(image.pixel(module_x * pixels + pixels / 2, module_y * pixels + pixels / 2)) < 128;
}

TEST(QrCodeTest, DrawsTheFinderPatternsInsideAQuietZone) {
  constexpr int kPixels = 3;
  const QImage image = QrCodeImage(QStringLiteral("http://192.168.100.200:8765/"), kPixels);
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.width(), image.height());
  ASSERT_EQ(image.width() % kPixels, 0);
  const int modules = image.width() / kPixels;  // the code's width and 2 x 4 quiet modules
  const int width = modules - 8;
  ASSERT_EQ((width - 17) % 4, 0) << "not a QR code's width: " << width;
  // The quiet zone is white; each of the three finders is a dark ring, a white ring, a dark core.
  for (int i = 0; i < modules; ++i) {
    EXPECT_FALSE(Dark(image, i, 0, kPixels));
    EXPECT_FALSE(Dark(image, 0, i, kPixels));
  }
  const int corners[][2] = {{4, 4}, {4 + width - 7, 4}, {4, 4 + width - 7}};
  for (const auto& [x, y] : corners) {
    EXPECT_TRUE(Dark(image, x, y, kPixels)) << x << "," << y;           // outer ring
    EXPECT_FALSE(Dark(image, x + 1, y + 1, kPixels)) << x << "," << y;  // white ring
    EXPECT_TRUE(Dark(image, x + 3, y + 3, kPixels)) << x << "," << y;   // core
  }
  // The fourth corner has none.
  EXPECT_FALSE(Dark(image, 4 + width - 6, 4 + width - 6, kPixels));
}

TEST(QrCodeTest, ATextTooLongForAnyCodeGivesNoImage) {
  EXPECT_TRUE(QrCodeImage(QString(8000, QLatin1Char('x'))).isNull());
}

}  // namespace
}  // namespace veltrop::web
