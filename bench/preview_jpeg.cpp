// Writes the picture live view is measured with: a 640 x 426 JPEG (quality 85) with enough
// detail to cost what a camera's preview costs to decode.
//
// Usage: preview_jpeg <file>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview_jpeg <file>\n");
    return 2;
  }
  QImage image(640, 426, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Gradients with a fine checker over them: no large flat areas for the coder to skip.
      const int check = ((x / 3 + y / 3) % 2) * 40;
      line[x] = qRgb((x * 255 / 639 + check) % 256, (y * 255 / 425 + check) % 256,
                     ((x + y) * 7 + check) % 256);
    }
  }
  QPainter painter(&image);
  painter.setPen(Qt::white);
  for (int i = 0; i < 20; ++i) painter.drawEllipse(20 + i * 29, 40 + (i * 37) % 300, 60, 60);
  painter.end();
  if (!image.save(QString::fromLocal8Bit(argv[1]), "JPEG", 85)) {
    std::fprintf(stderr, "preview_jpeg: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
