// The one place where the command keywords are spelt.
#include "vocabulary/commands.h"

#include <charconv>
#include <system_error>

namespace veltrop {
namespace {

// In the command tree's order; the interpreter's ZOOM and TAKEP have no item.
constexpr CommandEntry kCommands[] = {
    {Command::kTake, "TAKE", false, "Take picture", nullptr, ""},
    {Command::kZoomIn, "ZOOMP", false, "Zoom +", nullptr, ""},
    {Command::kZoomOut, "ZOOMM", false, "Zoom -", nullptr, ""},
    {Command::kFlush, "FLUSH", false, "Flush card", nullptr, ""},
    {Command::kLightSource, "LSRC", true, "", kLightSourceTable, "Light source "},
    {Command::kFlash, "FLASH", true, "", kFlashTable, "Flash "},
    {Command::kFocus, "FOCUS", true, "", kFocusTable, "Focus "},
    {Command::kColourMode, "CMODE", true, "Change color mode", kColourTable, " "},
    {Command::kResolution, "RES", true, "Change resolution", kResolutionTable, ""},
    {Command::kIso, "ISO", true, "Change ISO", kIsoTable, "ISO "},
    {Command::kBeep, "BEEP", true, "", kBeeperTable, "Beeper "},
    {Command::kAudio, "AUDIO", true, "", kAudioTable, "Audio "},
    {Command::kZoom, "ZOOM", true, "", nullptr, ""},
    {Command::kTakePreview, "TAKEP", false, "", nullptr, ""},
};

// The next word of `line` from `at` on, which moves past it; "" when none is left.
std::string_view NextWord(std::string_view line, size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t start = at;
  while (at < line.size() && line[at] != ' ') ++at;
  // With no word left, `start` equals the line's size, for which substr gives an empty view. The
  // view points into the caller's text and must not outlive it.
  return line.substr(start, at - start);
}

// Reads `word` as a number only if the whole word is one: "+7" gives 7 and "-7" gives -7.
std::optional<int32_t> Number(std::string_view word) {
  const bool plus = !word.empty() && word.front() == '+';
  if (plus) word.remove_prefix(1);  // from_chars takes a minus only
  // Once its plus is gone, "+-2" would parse as -2, so a second sign is refused here, as is a lone
  // "+".
  if (word.empty() || (plus && word.front() == '-')) return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // For "2x" parsing succeeds but `end` stops at the x; for "2147483648" `error` reports the
  // overflow. Both tests are needed.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::span<const CommandEntry> Commands() { return kCommands; }

const CommandEntry& EntryOf(Command command) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.command == command) return entry;
  }
  return kCommands[0];  // not reached: every Command has its row
}

const CommandEntry* FindKeyword(std::string_view keyword) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.keyword == keyword) return &entry;
  }
  return nullptr;
}

// Takes up to three words off the line with one shared position, `at`: the keyword, an optional
// number, and a third that must be empty. "FLASH 2 3" fails on the third, "TAKE 1" already on the
// second.
std::optional<KnownCommand> FindCommand(std::string_view line) {
  size_t at = 0;
  const CommandEntry* entry = FindKeyword(NextWord(line, at));
  if (entry == nullptr) return std::nullopt;
  // The number stays nullopt when none follows, so a caller can tell "RES" from "RES 0".
  KnownCommand known{entry, std::nullopt};
  if (const std::string_view word = NextWord(line, at); !word.empty()) {
    if (!entry->takes_number) return std::nullopt;
    known.number = Number(word);
    if (!known.number) return std::nullopt;
  }
  // `at` is now past the number, or at the end of the line if there was none, so a word found here
  // is one too many.
  if (!NextWord(line, at).empty()) return std::nullopt;
  return known;
}

std::string CommandLine(Command command) { return std::string(EntryOf(command).keyword); }

std::string CommandLine(Command command, int32_t number) {
  return CommandLine(command) + " " + std::to_string(number);
}

std::vector<CommandItem> CommandItems() {
  std::vector<CommandItem> items;
  for (const CommandEntry& entry : kCommands) {
    // An entry can give both kinds of item: CMODE has a name and a table, so "CMODE" comes first
    // and "CMODE 0" and the other rows after it. ZOOM and TAKEP have neither and add nothing.
    if (!entry.name.empty()) items.push_back({std::string(entry.name), CommandLine(entry.command)});
    if (entry.table == nullptr) continue;
    for (const SettingsRow& row : TableRows(entry.table)) {
      items.push_back(
          {std::string(entry.row_prefix) + row.label, CommandLine(entry.command, row.value)});
    }
  }
  return items;
}

std::string CommandLabel(std::string_view command) {
  // Built on the first call and kept; the language makes this initialisation happen once even when
  // several threads call together.
  static const std::vector<CommandItem> items = CommandItems();
  for (const CommandItem& item : items) {
    // Compares text and does not parse, so "FLASH  2" with two spaces finds no label although
    // FindCommand accepts it.
    if (item.command == command) {
      std::string_view label = item.label;
      while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
      // Copied, so the caller's label does not depend on the static list.
      return std::string(label);
    }
  }
  return {};
}

}  // namespace veltrop
