// Draws the program's pictures at build time, with Qt, as PNG files:
//   <out>/led_sheet.png                 bitmap 133, the LED sprite sheet (48x128, the standard
//                                       16-colour palette)
//   <out>/tree_states.png               bitmap 129, the tree's state image strip (108x14, a
//                                       256-colour palette)
//   <out>/icons/NxN/veltrop.png         the application icon at N = 16, 32, 48, 64 and 128 pixels;
//                                       16 and 32 are icon 128 of the program itself
//   <out>/icons/scalable/veltrop.svg    the same icon as a drawing
// Usage: veltrop_make_images <output directory>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The standard 16-colour palette, in its usual order.
constexpr Rgb kStandard16[16] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

constexpr Rgb kMagenta{0xFF, 0x00, 0xFF};
constexpr Rgb kGrey{0x80, 0x80, 0x80};
constexpr Rgb kSilver{0xC0, 0xC0, 0xC0};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

int PaletteIndex(const std::vector<Rgb>& palette, Rgb c) {
  for (size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == c) return static_cast<int>(i);
  }
  std::fprintf(stderr, "colour %02X%02X%02X not in the palette\n", c.r, c.g, c.b);
  std::exit(1);
}

// A palette image of `width` x `height` whose pixel (x, y), y = 0 at the top, is `pixel(x, y)`,
// which must be one of the palette's colours.
QImage PaletteImage(int width, int height, const std::vector<Rgb>& palette,
                    Rgb (*pixel)(int x, int y)) {
  QImage image(width, height, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (const Rgb& c : palette) table.push_back(qRgb(c.r, c.g, c.b));
  image.setColorTable(table);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, PaletteIndex(palette, pixel(x, y)));
  }
  return image;
}

// ---- bitmap 133: the LED sprite sheet ----

// The two 16x16 cell designs; X stands for the cell's fill colour.
constexpr const char* kCircular[16] = {
    "----------------", "----------------", "------GGG-------", "----GGSSSGG-----",
    "---GSSXXXSSW----", "---GSXXXXXSW----", "--GSXXWWXXXSW---", "--GSXWXXXXXSW---",
    "--GSXXXXXXXSW---", "---GSXXXXXSW----", "---GSSXXXSSW----", "----WWSSSWW-----",
    "------WWW-------", "----------------", "----------------", "----------------",
};
constexpr const char* kSquare[16] = {
    "----------------", "----------------", "--WWWWWWWWWWW---", "--WSSSSSSSSSG---",
    "--WSXXXXXXXSG---", "--WSXXXXXXXSG---", "--WSXXXXXXXSG---", "--WSXXXXXXXSG---",
    "--WSXXXXXXXSG---", "--WSXXXXXXXSG---", "--WSXXXXXXXSG---", "--WSSSSSSSSSG---",
    "--GGGGGGGGGGG---", "----------------", "----------------", "----------------",
};

constexpr bool AllRowsSixteenWide(const char* const (&design)[16]) {
  for (const char* row : design) {
    if (std::char_traits<char>::length(row) != 16) return false;
  }
  return true;
}
static_assert(AllRowsSixteenWide(kCircular) && AllRowsSixteenWide(kSquare));

// Fill colour by column (lit, dark, grey) and colour (red, green, yellow, blue).
constexpr Rgb kLedFill[3][4] = {
    {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}},
    {{0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80}},
    {kGrey, kGrey, kGrey, kGrey},
};

Rgb LedPixel(int x, int y) {
  const int column = x / 16, row = y / 16;
  const char* const* design = row < 4 ? kCircular : kSquare;
  switch (design[y % 16][x % 16]) {
    case 'G':
      return kGrey;
    case 'S':
      return kSilver;
    case 'W':
      return kWhite;
    case 'X':
      return kLedFill[column][row % 4];
    default:
      return kMagenta;
  }
}

QImage LedSheet() {
  const std::vector<Rgb> palette(std::begin(kStandard16), std::end(kStandard16));
  return PaletteImage(48, 128, palette, LedPixel);
}

// ---- bitmap 129: the tree's state images ----

// Images 1 to 4 share one design and differ in their fill; 2 to 4 carry a white diagonal.
constexpr Rgb kStateFill[5] = {
    {}, {0x00, 0x80, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00}, {0xFF, 0xFF, 0x00}};

Rgb StatePixel(int x, int y) {
  const int image = x / 14, cx = x % 14;
  if (image == 0) return (cx + y) % 2 == 0 ? kSilver : kWhite;  // checkerboard, never shown
  if (image > 4) return kWhite;                                 // images 5, 6 and the tail
  if (cx >= 3 && cx <= 10 && y >= 3 && y <= 10) {
    if (image >= 2 && cx == y && cx >= 4 && cx <= 9) return kWhite;
    return kStateFill[image];
  }
  const bool on_outline = (cx == 1 || cx == 12) ? (y >= 1 && y <= 12)
                          : (y == 1 || y == 12) ? (cx >= 1 && cx <= 12)
                                                : false;
  return on_outline ? kGrey : kSilver;
}

QImage TreeStates() {
  // A full 256-colour palette: the standard sixteen first, the rest unused black.
  std::vector<Rgb> palette(std::begin(kStandard16), std::end(kStandard16));
  palette.resize(256, Rgb{0, 0, 0});
  return PaletteImage(108, 14, palette, StatePixel);
}

// ---- the application icon: a small camera with a red infrared dot ----

// The design on a 32x32 grid, as boxes [x0, x1) x [y0, y1) and discs of a centre and radius, in
// painting order: where shapes overlap, the later one shows.
struct Shape {
  bool disc;
  double a, b, c, d;  // box: x0, y0, x1, y1; disc: centre x, centre y, radius, unused
  QRgb colour;
};
constexpr Shape kIcon[] = {
    {false, 2, 9, 30, 28, 0xFF101010},       // outline
    {false, 9, 6, 19, 10, 0xFF101010},       // outline of the top
    {false, 3, 10, 29, 27, 0xFF505058},      // body
    {false, 10, 7, 18, 10, 0xFF505058},      // top
    {false, 21, 7, 26, 9, 0xFF909090},       // button
    {true, 16, 19, 6.5, 0, 0xFF181818},      // lens ring
    {true, 16, 19, 5.0, 0, 0xFF3060A8},      // glass
    {true, 14, 17, 1.5, 0, 0xFFE0F0FF},      // glint
    {true, 25.5, 13.5, 2.2, 0, 0xFFFF0000},  // infrared dot
};

// The colour of the design at the point (u, v) of its grid; transparent outside every shape.
QRgb IconPoint(double u, double v) {
  QRgb p = 0;
  for (const Shape& s : kIcon) {
    const bool inside =
        s.disc ? std::hypot(u - s.a, v - s.b) < s.c : u >= s.a && u < s.c && v >= s.b && v < s.d;
    if (inside) p = s.colour;
  }
  return p;
}

// The icon at `size` pixels. Up to 32 pixels each pixel takes the design's colour at its
// centre, crisp as small icons are; larger ones average 4x4 points a pixel, so edges are smooth.
QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  const double scale = 32.0 / size;
  const int n = size <= 32 ? 1 : 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double a = 0, r = 0, g = 0, b = 0;  // premultiplied sums
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const QRgb p = IconPoint((x + (i + 0.5) / n) * scale, (y + (j + 0.5) / n) * scale);
          const double alpha = qAlpha(p) / 255.0;
          a += alpha;
          r += qRed(p) * alpha;
          g += qGreen(p) * alpha;
          b += qBlue(p) * alpha;
        }
      }
      const auto channel = [&](double sum) {
        return a > 0 ? static_cast<int>(std::lround(sum / a)) : 0;
      };
      image.setPixel(x, y,
                     qRgba(channel(r), channel(g), channel(b),
                           static_cast<int>(std::lround(255.0 * a / (n * n)))));
    }
  }
  return image;
}

QByteArray IconSvg() {
  QByteArray svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
      "viewBox=\"0 0 32 32\">\n";
  for (const Shape& s : kIcon) {
    const QString fill = QString::asprintf("#%06X", s.colour & 0xFFFFFF);
    const QString shape =
        s.disc ? QString::asprintf("  <circle cx=\"%g\" cy=\"%g\" r=\"%g\"", s.a, s.b, s.c)
               : QString::asprintf("  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"", s.a, s.b,
                                   s.c - s.a, s.d - s.b);
    svg += (shape + " fill=\"" + fill + "\"/>\n").toLatin1();
  }
  svg += "</svg>\n";
  return svg;
}

bool Save(const QImage& image, const QString& path) {
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

bool SaveText(const QByteArray& text, const QString& path) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() &&
      f.flush()) {
    return true;
  }
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  bool ok = Save(LedSheet(), dir.filePath("led_sheet.png")) &&
            Save(TreeStates(), dir.filePath("tree_states.png"));
  for (int size : {16, 32, 48, 64, 128}) {
    const QString folder = QString("icons/%1x%1").arg(size);
    ok = ok && dir.mkpath(folder) && Save(Icon(size), dir.filePath(folder + "/veltrop.png"));
  }
  ok = ok && dir.mkpath("icons/scalable") &&
       SaveText(IconSvg(), dir.filePath("icons/scalable/veltrop.svg"));
  return ok ? 0 : 1;
}
