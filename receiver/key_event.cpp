/*
 * Turns an 8-byte receive buffer into the text that names a key.
 */
#include "receiver/key_event.h"

#include <cstdio>

namespace veltrop {

CKeyEvent MakeKeyEvent(const std::array<uint8_t, 8>& buffer) {
  auto little_endian = [&](int at) {
    return static_cast<uint32_t>(buffer[at]) | static_cast<uint32_t>(buffer[at + 1]) << 8 |
           static_cast<uint32_t>(buffer[at + 2]) << 16 |
           static_cast<uint32_t>(buffer[at + 3]) << 24;
  };
  CKeyEvent event;
  // Bytes 41 02 03 04 and four zeros give "040302410000", which with its NUL exactly fills the
  // array.
  std::snprintf(event.code.data(), event.code.size(), "%08X%04X",
                static_cast<unsigned>(little_endian(0)),
                static_cast<unsigned>(little_endian(4) >> 16));
  return event;
}

}  // namespace veltrop
