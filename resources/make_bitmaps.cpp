// Writes the program's pictures at build time:
//   led_sheet.bmp    bitmap 133, the LED sprite sheet (48x128, 4 bits per pixel)
//   tree_states.bmp  bitmap 129, the tree's state image strip (108x14, 8 bits per pixel)
//   app.ico          icon 128, the application icon (32x32 and 16x16)
// Usage: veltrop_make_bitmaps <output directory>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// ---- little-endian BMP writing ----

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutInfoHeader(std::vector<uint8_t>& out, int width, int height, int bits, int colours) {
  Put32(out, 40);  // header size
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);  // planes
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);     // no compression
  Put32(out, 0);     // image size (may be 0 when uncompressed)
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, static_cast<uint32_t>(colours));
  Put32(out, 0);  // all colours important
}

// A palette bitmap of `width` x `height` whose pixel (x, y), y = 0 at the top, is palette index
// `index[y * width + x]`.
std::vector<uint8_t> PaletteBmp(int width, int height, int bits, const std::vector<Rgb>& palette,
                                const std::vector<uint8_t>& index) {
  const int stride = ((width * bits + 31) / 32) * 4;
  const uint32_t header = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, header + static_cast<uint32_t>(stride * height));
  Put32(out, 0);
  Put32(out, header);
  PutInfoHeader(out, width, height, bits, static_cast<int>(palette.size()));
  for (const Rgb& c : palette) {
    out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  for (int y = height - 1; y >= 0; --y) {  // bottom-up rows
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (int x = 0; x < width; ++x) {
      const uint8_t v = index[static_cast<size_t>(y * width + x)];
      if (bits == 8) {
        row[static_cast<size_t>(x)] = v;
      } else {  // 4 bits: the left pixel in the high nibble
        row[static_cast<size_t>(x / 2)] |= (x % 2 == 0) ? static_cast<uint8_t>(v << 4) : v;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

int PaletteIndex(const std::vector<Rgb>& palette, Rgb c) {
  for (size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == c) return static_cast<int>(i);
  }
  std::fprintf(stderr, "colour %02X%02X%02X not in the palette\n", c.r, c.g, c.b);
  std::exit(1);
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

std::vector<uint8_t> LedSheet() {
  const std::vector<Rgb> palette(std::begin(kStandard16), std::end(kStandard16));
  std::vector<uint8_t> index;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 48; ++x)
      index.push_back(static_cast<uint8_t>(PaletteIndex(palette, LedPixel(x, y))));
  }
  return PaletteBmp(48, 128, 4, palette, index);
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

std::vector<uint8_t> TreeStates() {
  // A full 256-colour palette: the standard sixteen first, the rest unused black.
  std::vector<Rgb> palette(std::begin(kStandard16), std::end(kStandard16));
  palette.resize(256, Rgb{0, 0, 0});
  std::vector<uint8_t> index;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 108; ++x)
      index.push_back(static_cast<uint8_t>(PaletteIndex(palette, StatePixel(x, y))));
  }
  return PaletteBmp(108, 14, 8, palette, index);
}

// ---- icon 128: a small camera with a red infrared dot ----

struct Argb {
  uint8_t a, r, g, b;
};

// The design, on a 32x32 grid; (u, v) is a point in that grid.
Argb IconPoint(double u, double v) {
  Argb p{0, 0, 0, 0};
  auto in_box = [&](double x0, double y0, double x1, double y1) {
    return u >= x0 && u < x1 && v >= y0 && v < y1;
  };
  auto dist = [&](double cx, double cy) { return std::hypot(u - cx, v - cy); };
  if (in_box(2, 9, 30, 28) || in_box(9, 6, 19, 10)) p = {255, 0x10, 0x10, 0x10};    // outline
  if (in_box(3, 10, 29, 27) || in_box(10, 7, 18, 10)) p = {255, 0x50, 0x50, 0x58};  // body
  if (in_box(21, 7, 26, 9)) p = {255, 0x90, 0x90, 0x90};                            // button
  const double d = dist(16, 19);
  if (d < 6.5) p = {255, 0x18, 0x18, 0x18};                 // lens ring
  if (d < 5.0) p = {255, 0x30, 0x60, 0xA8};                 // glass
  if (dist(14, 17) < 1.5) p = {255, 0xE0, 0xF0, 0xFF};      // glint
  if (dist(25.5, 13.5) < 2.2) p = {255, 0xFF, 0x00, 0x00};  // infrared dot
  return p;
}

void PutIconImage(std::vector<uint8_t>& out, int size) {
  PutInfoHeader(out, size, size * 2, 32, 0);  // height covers colour and mask
  const double scale = 32.0 / size;
  std::vector<bool> transparent;
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const Argb p = IconPoint((x + 0.5) * scale, (y + 0.5) * scale);
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
      transparent.push_back(p.a == 0);
    }
  }
  const int mask_stride = ((size + 31) / 32) * 4;
  for (int row = 0; row < size; ++row) {  // same bottom-up order as above
    std::vector<uint8_t> bits(static_cast<size_t>(mask_stride), 0);
    for (int x = 0; x < size; ++x) {
      if (transparent[static_cast<size_t>(row * size + x)]) {
        bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), bits.begin(), bits.end());
  }
}

std::vector<uint8_t> AppIcon() {
  const int sizes[] = {32, 16};
  std::vector<std::vector<uint8_t>> images;
  for (int s : sizes) {
    images.emplace_back();
    PutIconImage(images.back(), s);
  }
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, 2);
  uint32_t offset = 6 + 16 * 2;
  for (size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<uint8_t>(sizes[i]));
    out.push_back(static_cast<uint8_t>(sizes[i]));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, static_cast<uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = WriteFile(dir + "/led_sheet.bmp", LedSheet()) &&
                  WriteFile(dir + "/tree_states.bmp", TreeStates()) &&
                  WriteFile(dir + "/app.ico", AppIcon());
  return ok ? 0 : 1;
}
