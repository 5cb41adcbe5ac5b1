// Build tool: writes one image of a Windows icon file as a PNG, for the desktop's icon theme.
//
//   veltrop_ico_to_png <icon.ico> <size> <out.png>
//
// Takes the icon's <size>x<size> image. Handles 32-bit images (their alpha channel, or the AND
// mask where every alpha is 0) and images stored as PNG. Exits 1 with a message on stderr when
// the file cannot be read, holds no image of that size, or is in another format; the output
// file is then not written.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void PutBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks: the icon is tiny, size does not matter.
Bytes Zlib(const Bytes& raw) {
  Bytes out = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + static_cast<long>(at),
               raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(out, (b << 16) | a);
  return out;
}

// `rgba` holds size*size pixels, top row first.
Bytes Png(uint32_t size, const Bytes& rgba) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe32(header, size);
  PutBe32(header, size);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  Bytes raw;
  for (uint32_t y = 0; y < size; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgba.begin() + y * size * 4, rgba.begin() + (y + 1) * size * 4);
  }
  PutChunk(out, "IDAT", Zlib(raw));
  PutChunk(out, "IEND", {});
  return out;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "veltrop_ico_to_png: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: veltrop_ico_to_png <icon.ico> <size> <out.png>");
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint32_t size = static_cast<uint32_t>(std::atoi(argv[2]));
  if (!in.is_open() || ico.size() < 6 || Le16(ico, 0) != 0 || Le16(ico, 2) != 1) {
    return Fail(std::string(argv[1]) + " is not an icon file");
  }
  const uint32_t count = Le16(ico, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    if (entry + 16 > ico.size()) break;
    const uint32_t width = ico[entry] == 0 ? 256 : ico[entry];
    if (width != size) continue;
    const size_t length = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
    if (offset > ico.size() || length > ico.size() - offset) return Fail("image out of range");
    const Bytes image(ico.begin() + static_cast<long>(offset),
                      ico.begin() + static_cast<long>(offset + length));

    Bytes png;
    if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P') {
      png = image;
    } else {
      if (image.size() < 40 || Le32(image, 0) < 40 || Le32(image, 4) != size ||
          Le32(image, 8) != 2 * size || Le16(image, 14) != 32 || Le32(image, 16) != 0) {
        return Fail("only 32-bit uncompressed icon images are handled");
      }
      const size_t pixels = Le32(image, 0);
      const size_t mask = pixels + size * size * 4;
      const size_t mask_stride = (size + 31) / 32 * 4;
      if (mask + mask_stride * size > image.size()) return Fail("image data cut short");
      bool any_alpha = false;
      for (size_t p = 0; p < size * size; ++p) any_alpha |= image[pixels + p * 4 + 3] != 0;
      Bytes rgba(size * size * 4);
      for (uint32_t y = 0; y < size; ++y) {
        const uint32_t row = size - 1 - y;  // rows are stored bottom-up
        for (uint32_t x = 0; x < size; ++x) {
          const uint8_t* bgra = &image[pixels + (row * size + x) * 4];
          const bool masked = (image[mask + row * mask_stride + x / 8] >> (7 - x % 8)) & 1;
          uint8_t* out = &rgba[(y * size + x) * 4];
          out[0] = bgra[2];
          out[1] = bgra[1];
          out[2] = bgra[0];
          out[3] = any_alpha ? bgra[3] : (masked ? 0 : 255);
        }
      }
      png = Png(size, rgba);
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) return Fail(std::string("cannot write ") + argv[3]);
    return 0;
  }
  return Fail(std::string(argv[1]) + " holds no " + argv[2] + "x" + argv[2] + " image");
}
