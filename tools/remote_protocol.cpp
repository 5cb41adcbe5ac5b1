#include "tools/remote_protocol.h"

#include <algorithm>

#include "receiver/key_event.h"

namespace veltrop::tools {
namespace {

// Byte 0 is a fixed device code that already has bit 0x40 set, byte 1 the remote's address,
// byte 2 the button's command and byte 3 its complement, as many IR remotes send them. Bytes 4
// and 5 are a repeat counter the receiver would fill in; always zero here.
constexpr Frame MakeFrame(uint8_t command) {
  return Frame{0x4E, 0x01, command, static_cast<uint8_t>(~command), 0x00, 0x00};
}

constexpr RemoteButton kButtons[] = {
    {"Power", MakeFrame(0x0C)}, {"1", MakeFrame(0x01)},    {"2", MakeFrame(0x02)},
    {"3", MakeFrame(0x03)},     {"4", MakeFrame(0x04)},    {"5", MakeFrame(0x05)},
    {"6", MakeFrame(0x06)},     {"7", MakeFrame(0x07)},    {"8", MakeFrame(0x08)},
    {"9", MakeFrame(0x09)},     {"Vol+", MakeFrame(0x10)}, {"Vol-", MakeFrame(0x11)},
    {"OK", MakeFrame(0x17)},    {"Menu", MakeFrame(0x2E)},
};

}  // namespace

std::span<const RemoteButton> RemoteButtons() { return kButtons; }

std::string KeyCodeOfFrame(const Frame& frame) {
  // As the receiver's frame reader does: the frame in a zeroed 8-byte buffer, bit 0x40 forced.
  std::array<uint8_t, 8> buffer{};
  std::copy(frame.begin(), frame.end(), buffer.begin());
  buffer[0] |= 0x40;
  return std::string(MakeKeyEvent(buffer).Code());
}

size_t GreetingDetector::Feed(std::span<const uint8_t> bytes) {
  size_t greetings = 0;
  for (const uint8_t byte : bytes) {
    if (last_was_i_ && byte == 'R') ++greetings;
    last_was_i_ = byte == 'I';
  }
  return greetings;
}

}  // namespace veltrop::tools
