// What a UIR-compatible infrared receiver says on its serial line, as far as the virtual remote
// plays it: the greeting it answers, the frames its remote's buttons send, and the key code that
// Veltrop derives from a frame. Plain values and functions; any thread.
#ifndef VELTROP_TOOLS_REMOTE_PROTOCOL_H_
#define VELTROP_TOOLS_REMOTE_PROTOCOL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veltrop::tools {

// The host greets the receiver with "I" then "R"; the receiver answers with these two bytes.
inline constexpr std::string_view kGreetingReply = "OK";

// One key press on the wire.
using Frame = std::array<uint8_t, 6>;

struct RemoteButton {
  std::string_view label;
  Frame frame;
};

// The virtual remote's buttons in display order ("Power", "1".."9", "Vol+", "Vol-", "OK",
// "Menu"). Their frames differ in bytes 1-3, so every button gives Veltrop its own key code.
std::span<const RemoteButton> RemoteButtons();

// The 12-digit key code Veltrop makes of `frame`: bytes 0-3 as a little-endian number with bit
// 0x40 of byte 0 set, as eight upper-case hex digits, then "0000". Bytes 4 and 5 do not count.
std::string KeyCodeOfFrame(const Frame& frame);

// Finds greetings in the byte stream from the host, however the stream is split into reads:
// an "I" immediately followed by an "R". Anything else in between is noise and is skipped.
class GreetingDetector {
 public:
  // Returns how many greetings end within `bytes`.
  size_t Feed(std::span<const uint8_t> bytes);

 private:
  bool last_was_i_ = false;  // the last byte fed was "I"
};

}  // namespace veltrop::tools

#endif  // VELTROP_TOOLS_REMOTE_PROTOCOL_H_
