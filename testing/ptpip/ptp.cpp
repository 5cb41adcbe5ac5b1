/*
 * Turns operation and response names into codes and back, and encodes and decodes the datasets
 * that travel in PTP packets. Text goes from UTF-8 through code points to UTF-16 units on the way
 * out, and Reader::String reverses that on the way in. Writer's wider integers are built from its
 * narrower ones down to U8, which fixes the little-endian order in one place. Reader's integers
 * all go through Little, which holds the single bounds check, so a caller may read a whole dataset
 * and test ok() once at the end.
 */
#include "testing/ptpip/ptp.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace veltrop::ptpip {
namespace {

constexpr std::pair<uint16_t, const char*> kOperations[] = {
    {op::kGetDeviceInfo, "GetDeviceInfo"},
    {op::kOpenSession, "OpenSession"},
    {op::kCloseSession, "CloseSession"},
    {op::kGetStorageIds, "GetStorageIDs"},
    {op::kGetStorageInfo, "GetStorageInfo"},
    {op::kGetNumObjects, "GetNumObjects"},
    {op::kGetObjectHandles, "GetObjectHandles"},
    {op::kGetObjectInfo, "GetObjectInfo"},
    {op::kGetObject, "GetObject"},
    {op::kGetThumb, "GetThumb"},
    {op::kDeleteObject, "DeleteObject"},
    {op::kInitiateCapture, "InitiateCapture"},
    {op::kGetDevicePropDesc, "GetDevicePropDesc"},
    {op::kGetDevicePropValue, "GetDevicePropValue"},
    {op::kSetDevicePropValue, "SetDevicePropValue"},
    {op::kGetPartialObject, "GetPartialObject"},
};

constexpr std::pair<uint16_t, const char*> kResponses[] = {
    {rc::kOk, "OK"},
    {rc::kGeneralError, "GeneralError"},
    {rc::kSessionNotOpen, "SessionNotOpen"},
    {rc::kOperationNotSupported, "OperationNotSupported"},
    {rc::kParameterNotSupported, "ParameterNotSupported"},
    {rc::kInvalidStorageId, "InvalidStorageID"},
    {rc::kInvalidObjectHandle, "InvalidObjectHandle"},
    {rc::kDevicePropNotSupported, "DevicePropNotSupported"},
    {rc::kObjectWriteProtected, "ObjectWriteProtected"},
    {rc::kAccessDenied, "AccessDenied"},
    {rc::kDeviceBusy, "DeviceBusy"},
    {rc::kInvalidDevicePropValue, "InvalidDevicePropValue"},
    {rc::kInvalidParameter, "InvalidParameter"},
};

// Takes the "0x" prefix and at least one digit. The whole text must be consumed, so "0x10G" fails,
// and from_chars reports a value beyond 16 bits such as "0x10000" as an error.
std::optional<uint16_t> Hex(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Names are compared exactly, case included, before hex is tried. The fallback also lets a caller
// use a code that has no row in the table, such as "0x2010".
template <size_t N>
std::optional<uint16_t> Lookup(const std::pair<uint16_t, const char*> (&table)[N],
                               std::string_view name) {
  for (const auto& [code, known] : table) {
    if (name == known) return code;
  }
  return Hex(name);
}

// UTF-8 into code points (a broken sequence becomes U+FFFD), and back.
std::vector<uint32_t> CodePoints(std::string_view utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    // A byte that cannot lead a sequence, or a sequence cut off by the end of the text, costs one
    // byte and gives one U+FFFD. The trailing bytes E2 82 therefore give two.
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// The ranges set the length. U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::vector<uint16_t> Utf16Units(std::string_view utf8) {
  std::vector<uint16_t> units;
  for (uint32_t cp : CodePoints(utf8)) {
    // Code points above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600, which gives
    // D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 | (cp >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(cp));
    }
  }
  return units;
}

}  // namespace

std::string OperationName(uint16_t code) {
  for (const auto& [known, name] : kOperations) {
    if (known == code) return name;
  }
  // Six characters and the NUL fit, as a 16-bit code has at most four hex digits.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", code);
  return hex;
}
std::optional<uint16_t> OperationCode(std::string_view name) { return Lookup(kOperations, name); }
std::optional<uint16_t> ResponseCode(std::string_view name) { return Lookup(kResponses, name); }

Writer& Writer::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}
Writer& Writer::U16(uint16_t v) {
  return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
}
Writer& Writer::U32(uint32_t v) {
  return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
}
Writer& Writer::U64(uint64_t v) {
  return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
}
Writer& Writer::String(std::string_view utf8) {
  std::vector<uint16_t> units = Utf16Units(utf8);
  // The count is one byte and includes the NUL, so 254 units is the most it can announce.
  if (units.size() > 254) units.resize(254);
  if (units.empty()) return U8(0);
  // "AB" is written as 03, 41 00, 42 00, 00 00.
  U8(static_cast<uint8_t>(units.size() + 1));
  for (uint16_t u : units) U16(u);
  return U16(0);
}
Writer& Writer::Utf16(std::string_view utf8) {
  for (uint16_t u : Utf16Units(utf8)) U16(u);
  return U16(0);
}
// The count takes 32 bits even though the elements take 16.
Writer& Writer::Array16(std::span<const uint16_t> values) {
  U32(static_cast<uint32_t>(values.size()));
  for (uint16_t v : values) U16(v);
  return *this;
}
Writer& Writer::Array32(std::span<const uint32_t> values) {
  U32(static_cast<uint32_t>(values.size()));
  for (uint32_t v : values) U32(v);
  return *this;
}
Writer& Writer::Bytes(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

uint64_t Reader::Little(size_t n) {
  // A short read moves to the end, so the integer reads after it fail too instead of picking up
  // misaligned bytes.
  if (left() < n) {
    ok_ = false;
    at_ = bytes_.size();
    return 0;
  }
  uint64_t v = 0;
  // The cast comes before the shift because a shift of up to 56 bits needs a 64-bit operand.
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
  at_ += n;
  return v;
}
uint8_t Reader::U8() { return static_cast<uint8_t>(Little(1)); }
uint16_t Reader::U16() { return static_cast<uint16_t>(Little(2)); }
uint32_t Reader::U32() { return static_cast<uint32_t>(Little(4)); }
uint64_t Reader::U64() { return Little(8); }
std::string Reader::String() {
  const uint8_t count = U8();
  std::string out;
  for (uint8_t i = 0; i < count; ++i) {
    uint32_t unit = U16();
    // A NUL is skipped rather than ending the loop, so all the announced units are consumed and
    // the next field starts in the right place.
    if (unit == 0) continue;
    // The test on i keeps the second half of a pair within the announced count, away from the next
    // field.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
      const uint32_t low = U16();
      ++i;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(unit, &out);
  }
  return out;
}

}  // namespace veltrop::ptpip
