// Feeds the lircd line reader arbitrary bytes in arbitrary pieces and checks the key events it
// makes against a model of the protocol: lines end at '\n'; a line longer than kLircdLineLimit
// is skipped whole; a line ParseLircdLine takes with repeat 0 is one press, whose key event is
// LircdKeyEvent of its remote and button; everything else makes nothing. Every log line is
// checked to hold no control byte (it goes to a terminal with --verbose).
//
// Input: byte 0 sets the size of the pieces (1 to 64 bytes); the rest is what lircd sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/lircd_source.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The key codes the model expects from `bytes`.
std::vector<std::string> Expected(std::string_view bytes) {
  std::vector<std::string> codes;
  for (size_t end; (end = bytes.find('\n')) != std::string_view::npos;
       bytes.remove_prefix(end + 1)) {
    const std::string_view line = bytes.substr(0, end);
    if (line.size() > veltrop::kLircdLineLimit) continue;
    veltrop::LircdLine parsed;
    if (!veltrop::ParseLircdLine(line, &parsed) || parsed.repeat != 0) continue;
    codes.emplace_back(veltrop::LircdKeyEvent(parsed.remote, parsed.button).Code());
  }
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Never connected: the socket path is empty, and TakeBytes needs no connection.
  veltrop::LircdSource source("", [](const std::string& text) {
    for (const char c : text) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  });
  std::vector<std::string> codes;
  const veltrop::LircdSource::KeySink sink = [&codes](const veltrop::CKeyEvent& event) {
    Require(event.code[veltrop::kKeyCodeLength] == '\0');
    const std::string code(event.Code());
    Require(code.size() == static_cast<size_t>(veltrop::kKeyCodeLength));
    Require(code.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    Require(code.substr(8) != "0000");
    codes.push_back(code);
  };
  for (size_t at = 0; at < bytes.size(); at += piece)
    source.TakeBytes(bytes.substr(at, piece), sink);
  Require(codes == Expected(bytes));
  return 0;
}
