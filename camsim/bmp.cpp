#include <cmath>
#include <cstdint>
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

}  // namespace camsim
