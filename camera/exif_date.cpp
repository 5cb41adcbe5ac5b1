/*
 * Looks for a date by walking binary directories without copying the input. ExifDate first decides
 * between a JPEG, whose segments it steps through, and a bare TIFF structure; TiffDate then goes
 * from the first directory to the Exif one, and Tiff does the reading in the byte order its
 * constructor found. Damaged input leads to nullopt, since reads past the end give 0 and lookups
 * check their range first.
 */
#include "camera/exif_date.h"

#include <string_view>

namespace veltrop {
namespace {

constexpr uint16_t kDateTime = 0x0132;
constexpr uint16_t kExifIfd = 0x8769;
constexpr uint16_t kDateTimeOriginal = 0x9003;
constexpr uint16_t kAscii = 2;

// A TIFF structure: every read is checked against its end.
class Tiff {
 public:
  explicit Tiff(std::span<const uint8_t> bytes) : b_(bytes) {
    // Must come before the U16(2) below, which reads in this order: the bytes 2A 00 are 42 only
    // when read little-endian, 0x2A00 otherwise.
    if (b_.size() >= 8 && b_[0] == 'I' && b_[1] == 'I') little_ = true;
    ok_ = b_.size() >= 8 && ((b_[0] == 'I' && b_[1] == 'I') || (b_[0] == 'M' && b_[1] == 'M')) &&
          U16(2) == 42;
  }
  bool ok() const { return ok_; }
  uint32_t FirstIfd() const { return U32(4); }

  // The value of `tag` in the directory at `ifd`: its type, count and value or offset.
  struct Entry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
  };
  std::optional<Entry> Find(uint32_t ifd, uint16_t tag) const {
    if (!Has(ifd, 2)) return std::nullopt;
    const uint16_t n = U16(ifd);
    for (uint32_t i = 0; i < n; ++i) {
      // Entries of 12 bytes follow a 2-byte count: in a directory at 8, entry 1 starts at 8 + 2 +
      // 12 = 22. In 64 bits an offset near the 32-bit limit cannot wrap round to a small one.
      const uint64_t at = uint64_t{ifd} + 2 + uint64_t{i} * 12;
      if (!Has(at, 12)) return std::nullopt;
      if (U16(at) == tag) return Entry{U16(at + 2), U32(at + 4), U32(at + 8)};
    }
    return std::nullopt;
  }
  std::optional<std::tm> Date(const Entry& e) const {
    // "YYYY:MM:DD HH:MM:SS" and its NUL: 20 bytes, always at an offset.
    if (e.type != kAscii || e.count < 19 || !Has(e.value, 19)) return std::nullopt;
    const std::string_view s(reinterpret_cast<const char*>(b_.data()) + e.value, 19);
    int v[6] = {};
    // Only the digits are checked; the separators between the fields may be any characters.
    const size_t starts[6] = {0, 5, 8, 11, 14, 17};
    const size_t widths[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
      for (size_t j = 0; j < widths[k]; ++j) {
        const char c = s[starts[k] + j];
        if (c < '0' || c > '9') return std::nullopt;
        v[k] = v[k] * 10 + (c - '0');
      }
    }
    // An all-zero date fails here on its year. Second 60 admits a leap second.
    if (v[0] < 1900 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 ||
        v[5] > 60) {
      return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = v[0] - 1900;
    tm.tm_mon = v[1] - 1;
    tm.tm_mday = v[2];
    tm.tm_hour = v[3];
    tm.tm_min = v[4];
    tm.tm_sec = v[5];
    // Negative means unknown, so that mktime works out daylight saving time itself.
    tm.tm_isdst = -1;
    return tm;
  }

 private:
  // Subtracts rather than adds, so a huge n cannot wrap; the first test keeps the difference from
  // going below 0. With 20 bytes, at 18 and n 4: 4 > 2, refused.
  bool Has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  uint16_t U16(uint64_t at) const {
    if (!Has(at, 2)) return 0;
    return little_ ? static_cast<uint16_t>(b_[at] | b_[at + 1] << 8)
                   : static_cast<uint16_t>(b_[at] << 8 | b_[at + 1]);
  }
  uint32_t U32(uint64_t at) const {
    if (!Has(at, 4)) return 0;
    // Widened first, so that a byte of 0x80 or more shifted by 24 does not land in the sign bit of
    // an int.
    const uint32_t a = b_[at], b = b_[at + 1], c = b_[at + 2], d = b_[at + 3];
    return little_ ? a | b << 8 | c << 16 | d << 24 : a << 24 | b << 16 | c << 8 | d;
  }

  std::span<const uint8_t> b_;
  bool little_ = false;
  bool ok_ = false;
};

std::optional<std::tm> TiffDate(std::span<const uint8_t> bytes) {
  const Tiff tiff(bytes);
  if (!tiff.ok()) return std::nullopt;
  const uint32_t ifd0 = tiff.FirstIfd();
  if (const auto exif = tiff.Find(ifd0, kExifIfd)) {
    if (const auto original = tiff.Find(exif->value, kDateTimeOriginal)) {
      // An original date that does not parse falls through to the plain one.
      if (auto date = tiff.Date(*original)) return date;
    }
  }
  if (const auto plain = tiff.Find(ifd0, kDateTime)) return tiff.Date(*plain);
  return std::nullopt;
}

}  // namespace

std::optional<std::tm> ExifDate(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    size_t at = 2;
    // The segments before the image data; APP1 "Exif\0\0" holds the TIFF structure.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
      const uint8_t marker = bytes[at + 1];
      if (marker == 0xDA || marker == 0xD9) break;  // the image data, or the end
      // Big-endian whatever the TIFF order, and it counts its own two bytes: length 16 means a
      // 14-byte body at `at` + 4 and the next marker at `at` + 18. Below 2 the body's size would
      // wrap.
      const size_t length = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
      if (length < 2 || at + 2 + length > bytes.size()) break;
      const std::span<const uint8_t> body = bytes.subspan(at + 4, length - 2);
      if (marker == 0xE1 && body.size() > 6 &&
          std::string_view(reinterpret_cast<const char*>(body.data()), 6) ==
              std::string_view("Exif\0\0", 6)) {
        // TIFF offsets count from the TIFF header, so the six identifier bytes must go first.
        return TiffDate(body.subspan(6));
      }
      at += 2 + length;
    }
    return std::nullopt;
  }
  return TiffDate(bytes);
}

}  // namespace veltrop
