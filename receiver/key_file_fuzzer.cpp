// Parses arbitrary text as a key file and checks what the parser promises: every key is a
// 12-digit upper-case key code bound to a well-formed command of the command table, its words
// printable and joined by single spaces; at most kSkippedLinesNamed lines are named, each shown
// short and without control bytes, and all are counted; the message stays short; an lircd key's
// names are only ever those its code was made from; and what FormatKeyFile writes reads back as
// the same keys and names with nothing skipped.
//
// Input: the key file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "receiver/key_store.h"
#include "vocabulary/command_parser.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsKeyCode(const std::string& code) {
  if (code.size() != 12) return false;
  for (const char c : code) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool IsCommand(const std::string& command) {
  if (command.empty() || command.front() == ' ' || command.back() == ' ') return false;
  if (command.find("  ") != std::string::npos) return false;
  for (const char c : command) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const veltrop::LoadedKeys loaded = veltrop::ParseKeyFile(text);
  for (const auto& [code, command] : loaded.keys) {
    Require(IsKeyCode(code));
    Require(IsCommand(command));
    // What the file accepts, the camera reads into the same command.
    const veltrop::CommandOrReason parsed = veltrop::ParseCommand(command);
    Require(parsed.command.has_value());
    Require(veltrop::ReadCommand(command) == *parsed.command);
  }
  Require(loaded.skipped.size() <= veltrop::kSkippedLinesNamed);
  Require(loaded.skipped_count >= loaded.skipped.size());
  Require(loaded.skipped_count + loaded.keys.size() <= size);
  int previous = 0;
  for (const veltrop::SkippedLine& line : loaded.skipped) {
    Require(line.number > previous);
    previous = line.number;
    Require(line.text.size() <= veltrop::kSkippedTextShown + 3);
    for (const char c : line.text) Require(c >= 0x20 && c != 0x7F);
    Require(!line.reason.empty());
  }
  const std::string told = veltrop::DescribeLoadProblems(loaded, "/k");
  Require(told.empty() == (loaded.skipped_count == 0));
  Require(told.size() < 2000);

  for (const auto& [code, names] : loaded.names) {
    Require(loaded.keys.contains(code));
    Require(veltrop::LircdKeyEvent(names.remote, names.button).Code() == code);
  }
  const veltrop::LoadedKeys again =
      veltrop::ParseKeyFile(veltrop::FormatKeyFile(loaded.keys, loaded.names));
  Require(again.keys == loaded.keys);
  Require(again.names == loaded.names);
  Require(again.skipped_count == 0);
  return 0;
}
