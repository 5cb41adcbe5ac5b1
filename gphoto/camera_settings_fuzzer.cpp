// Feeds the matching of the program's setting codes to a camera's choices (setting_choices.h)
// the choice labels a camera may report, for every settings table, and checks: a code selects
// a choice within the list or none; the code a choice reads back as selects that same choice.
//
// Input: byte 0 picks the table; the rest is the choice labels, one a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gphoto/setting_choices.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

using veltrop::TableRows;
const veltrop::gphoto::SettingsRows kTables[] = {
    TableRows(veltrop::kAudioTable),       TableRows(veltrop::kBeeperTable),
    TableRows(veltrop::kColourTable),      TableRows(veltrop::kFlashTable),
    TableRows(veltrop::kSlowTable),        TableRows(veltrop::kIsoTable),
    TableRows(veltrop::kFocusTable),       TableRows(veltrop::kSharpnessTable),
    TableRows(veltrop::kLightSourceTable), TableRows(veltrop::kResolutionTable),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const veltrop::gphoto::SettingsRows rows = kTables[data[0] % std::size(kTables)];
  std::vector<std::string> choices;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (!rest.empty() && choices.size() < 16) {
    const size_t end = rest.find('\n');
    choices.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  for (const veltrop::SettingsRow& row : rows) {
    const std::optional<int> choice = veltrop::gphoto::ChoiceForCode(rows, choices, row.value);
    if (!choice) continue;
    Require(*choice >= 0 && static_cast<size_t>(*choice) < choices.size());
    const std::optional<int32_t> code = veltrop::gphoto::CodeForChoice(rows, choices, *choice);
    Require(code.has_value());
    Require(veltrop::gphoto::ChoiceForCode(rows, choices, *code) == choice);
  }
  // A position outside the list is no choice.
  Require(!veltrop::gphoto::CodeForChoice(rows, choices, -1));
  Require(!veltrop::gphoto::CodeForChoice(rows, choices, static_cast<int>(choices.size())));
  return 0;
}
