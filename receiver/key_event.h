// One remote key as the receiver delivered it, and the text that names it.
#ifndef VELTROP_RECEIVER_KEY_EVENT_H_
#define VELTROP_RECEIVER_KEY_EVENT_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace veltrop {

// Length of a key code: 12 upper-case hexadecimal digits.
inline constexpr int kKeyCodeLength = 12;

struct CKeyEvent {
  // The key code and its terminating NUL.
  std::array<char, kKeyCodeLength + 1> code{};

  std::string_view Code() const { return std::string_view(code.data(), kKeyCodeLength); }
};

// The key code of an 8-byte receive buffer: bytes 0-3 as a little-endian number in 8 digits, then
// bytes 4-7 as a little-endian number shifted right by 16 in 4 digits. The reader keeps bytes 6
// and 7 zero, so a code always ends in "0000".
CKeyEvent MakeKeyEvent(const std::array<uint8_t, 8>& buffer);

}  // namespace veltrop

#endif  // VELTROP_RECEIVER_KEY_EVENT_H_
