// The command language's words, found in the table.
#include "vocabulary/commands.h"

namespace veltrop {

const CommandEntry& EntryOf(Command command) {
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.command == command) return entry;
  }
  return CommandTable().front();  // not reached: every Command but kNone has its row
}

// Matches the whole keyword, so "ZOOM" does not find ZOOMP. The pointer leads into the constant
// table and stays valid.
const CommandEntry* FindKeyword(std::string_view keyword) {
  if (keyword.empty()) return nullptr;  // the rows of settings no command changes
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.keyword == keyword) return &entry;
  }
  return nullptr;
}

std::string CommandLine(Command command) { return std::string(EntryOf(command).keyword); }

std::string CommandLine(Command command, int32_t number) {
  return CommandLine(command) + " " + std::to_string(number);
}

std::vector<CommandItem> CommandItems() {
  std::vector<CommandItem> items;
  for (const CommandEntry& entry : CommandTable()) {
    // Without this skip the slow flash row, which has choices but no keyword, would add items with
    // lines such as " 4".
    if (entry.keyword.empty()) continue;
    if (!entry.item.empty()) items.push_back({std::string(entry.item), CommandLine(entry.command)});
    // The line carries the choice's value, not its position: the ninth resolution row, "2048x1536
    // Norm", gives "RES 2".
    for (const SettingsRow& row : ChoicesOf(entry)) {
      items.push_back(
          {std::string(entry.choice_prefix) + row.label, CommandLine(entry.command, row.value)});
    }
  }
  return items;
}

std::string CommandLabel(std::string_view command) {
  // Built on the first call and kept, since the table is constant; C++ makes this initialization
  // thread-safe.
  static const std::vector<CommandItem> items = CommandItems();
  for (const CommandItem& item : items) {
    if (item.command == command) {
      // Trims a view, so the stored label keeps its padding: "  640x480 Norm" returns "640x480
      // Norm".
      std::string_view label = item.label;
      while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
      return std::string(label);
    }
  }
  return {};
}

}  // namespace veltrop
