// Reads arbitrary text as a command line, by the command table and by rows of every argument
// kind the table can hold, both ways: the camera's reading and people's.
//
// Input: the whole input is one line. After each: the camera's words are at most four of at
// most 127 bytes; people's text is accepted with no reason or refused with one; what it accepts
// the camera reads into the same command; a text argument is a piece of the line as it stands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "vocabulary/command_parser.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // the rows name what they have
constexpr veltrop::CommandEntry kEveryKind[] = {
    {.keyword = "INTERVAL",
     .arguments = {veltrop::ArgumentKind::kDecimal, veltrop::ArgumentKind::kInteger},
     .required = 1},
    {.keyword = "STEP",
     .arguments = {veltrop::ArgumentKind::kSetting, veltrop::ArgumentKind::kStep},
     .required = 2},
    {.keyword = "SET",
     .arguments = {veltrop::ArgumentKind::kSetting, veltrop::ArgumentKind::kText},
     .required = 2},
};

void Check(std::string_view line, std::span<const veltrop::CommandEntry> table) {
  const veltrop::ParsedCommand queued = veltrop::ReadCommand(line, table);
  const veltrop::CommandOrReason typed = veltrop::ParseCommand(line, table);
  Require(typed.command.has_value() == typed.reason.empty(), "a reason exactly when refused");
  if (typed.command) {
    Require(*typed.command == queued, "people's text and the camera read alike");
  }
  for (const veltrop::Argument& argument : queued.arguments) {
    if (argument.kind == veltrop::ArgumentKind::kText) {
      Require(line.ends_with(argument.text) && !argument.text.empty(), "a text is the line's end");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const veltrop::CommandWords split = veltrop::SplitCommandWords(line);
  Require(split.count <= veltrop::kCommandWords, "at most four words");
  for (size_t i = 0; i < veltrop::kCommandWords; ++i) {
    Require(split.words[i].size() <= veltrop::kMaxCommandWordBytes, "words of 127 bytes at most");
    Require(i < split.count || split.words[i].empty(), "no word beyond the count");
  }
  Check(line, veltrop::CommandTable());
  Check(line, kEveryKind);
  return 0;
}
