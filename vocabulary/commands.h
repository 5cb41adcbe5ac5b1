// The command language's words, looked up in the table (vocabulary/table.h): a row by its
// command or keyword, the command line a producer posts, and the command tree's items and labels.
// The interpreter, the command tree, the camera buttons, the settings boxes and the outcome texts
// all take their keywords from here, so a keyword exists in one place only.
//
// Constant data and pure functions: any thread.
#ifndef VELTROP_VOCABULARY_COMMANDS_H_
#define VELTROP_VOCABULARY_COMMANDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/table.h"

namespace veltrop {

// The row of `command` (not kNone).
const CommandEntry& EntryOf(Command command);

// The row whose keyword is exactly `keyword` (case-sensitive); nullptr when there is none.
const CommandEntry* FindKeyword(std::string_view keyword);

// The command line of `command` alone ("TAKE"), and with a number ("FLASH 2").
std::string CommandLine(Command command);
std::string CommandLine(Command command, int32_t number);

// One item of the command tree: what it reads and the command line it stands for.
struct CommandItem {
  std::string label;
  std::string command;
};

// The tree's 48 items in order: for each command row, its own item (when it has one), then one
// per choice.
std::vector<CommandItem> CommandItems();

// The tree's label of the command line `command`, without leading spaces ("FLASH 2" reads
// "Flash Off"); "" for a line that is no item of the tree, letter for letter.
std::string CommandLabel(std::string_view command);

}  // namespace veltrop

#endif  // VELTROP_VOCABULARY_COMMANDS_H_
