#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "camsim/camsim.h"

namespace camsim {
namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> MakeBmp(int width, int height, int seed) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  const uint32_t row_bytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixel_bytes = row_bytes * static_cast<uint32_t>(height);
  std::vector<uint8_t> out;
  out.reserve(54 + pixel_bytes);
  // File header, then the 40-byte info header of an uncompressed bottom-up 24-bit image.
  out.push_back('B');
  out.push_back('M');
  PutLe(out, 54 + pixel_bytes, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(width), 4);
  PutLe(out, static_cast<uint32_t>(height), 4);
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);
  PutLe(out, pixel_bytes, 4);
  PutLe(out, 2835, 4);  // 72 dpi
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);

  // A base colour per seed, and one of four patterns over it.
  const uint32_t s = static_cast<uint32_t>(seed) * 2654435761u;
  const int base_r = static_cast<int>((s >> 8) & 0xFF);
  const int base_g = static_cast<int>((s >> 16) & 0xFF);
  const int base_b = static_cast<int>((s >> 24) & 0xFF);
  const int pattern = static_cast<int>(static_cast<uint32_t>(seed) % 4);
  // The pixels are written in place: this runs for every read of a generated picture.
  const size_t header_bytes = out.size();
  out.resize(header_bytes + pixel_bytes);
  uint8_t* pixel = out.data() + header_bytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int shade = 0;
      switch (pattern) {
        case 0:  // horizontal gradient
          shade = x * 255 / width;
          break;
        case 1:  // checkerboard
          shade = ((x / 16 + y / 16) % 2) * 160;
          break;
        case 2:  // diagonal stripes
          shade = ((x + y) / 12 % 2) * 200;
          break;
        default: {  // concentric rings
          const int dx = x - width / 2;
          const int dy = y - height / 2;
          shade =
              static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) / 10 % 2 * 180;
          break;
        }
      }
      *pixel++ = static_cast<uint8_t>((base_b + shade) & 0xFF);
      *pixel++ = static_cast<uint8_t>((base_g + shade / 2) & 0xFF);
      *pixel++ = static_cast<uint8_t>((base_r + 255 - shade) & 0xFF);
    }
    pixel += row_bytes - static_cast<uint32_t>(width) * 3;  // the padding stays 0
  }
  return out;
}

namespace {

// Digits 0-9 in a 3x5 grid, one row of three bits (the leftmost the highest) per entry.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int kDigitScale = 3;
constexpr int kBarWidth = 10;
constexpr int kBarStep = 7;

// The pixels of a bottom-up 24-bit BMP as MakeBmp writes it, addressed from the top row.
class BmpPixels {
 public:
  BmpPixels(std::vector<uint8_t>& bmp, int width, int height)
      : bmp_(bmp), width_(width), height_(height), row_bytes_((width * 3 + 3) & ~3) {}
  void Fill(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, height_); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x0 + w, width_); ++x) {
        uint8_t* p = bmp_.data() + 54 + static_cast<size_t>(height_ - 1 - y) * row_bytes_ +
                     static_cast<size_t>(x) * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
  }

 private:
  std::vector<uint8_t>& bmp_;
  const int width_;
  const int height_;
  const int row_bytes_;
};

}  // namespace

std::vector<uint8_t> MakePreviewFrame(int width, int height, int32_t frame) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  std::vector<uint8_t> out = MakeBmp(width, height, kDefaultPreviewSeed);
  BmpPixels pixels(out, width, height);
  // A bar that sweeps across the picture, a step further each frame.
  const int bar_x =
      static_cast<int>(static_cast<uint32_t>(frame) * kBarStep % static_cast<uint32_t>(width));
  pixels.Fill(bar_x, 0, kBarWidth, height, 255, 230, 0);
  // The frame number, black on white, in the top left corner.
  const std::string digits = std::to_string(static_cast<uint32_t>(frame));
  const int cell = 4 * kDigitScale;
  pixels.Fill(2, 2, static_cast<int>(digits.size()) * cell + kDigitScale,
              5 * kDigitScale + 2 * kDigitScale, 255, 255, 255);
  for (size_t i = 0; i < digits.size(); ++i) {
    const int left = 2 + kDigitScale + static_cast<int>(i) * cell;
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        if ((kDigits[digits[i] - '0'][row] >> (2 - col) & 1) == 0) continue;
        pixels.Fill(left + col * kDigitScale, 2 + kDigitScale + row * kDigitScale, kDigitScale,
                    kDigitScale, 0, 0, 0);
      }
    }
  }
  return out;
}

}  // namespace camsim
