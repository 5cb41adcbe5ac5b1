// The command language's vocabulary: every keyword, whether a number follows it, and what the
// user reads for it. The interpreter, the command tree, the camera buttons, the settings boxes and
// the outcome texts all take their keywords from here, so a keyword exists in one place only; the
// commands themselves stay text on the queues and in the key file.
//
// Constant data and pure functions: any thread.
#ifndef VELTROP_VOCABULARY_COMMANDS_H_
#define VELTROP_VOCABULARY_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/settings_tables.h"

namespace veltrop {

enum class Command {
  kTake,         // take a picture
  kZoomIn,       // focal length up by the zoom step
  kZoomOut,      // focal length down by the zoom step
  kFlush,        // download every picture, then clear the card
  kLightSource,  // <code>: light source
  kFlash,        // <code>: flash mode
  kFocus,        // <code>: focus
  kColourMode,   // one step through the colour modes, whatever number follows
  kResolution,   // <code>: resolution
  kIso,          // <code>: ISO speed
  kBeep,         // <code>: beeper
  kAudio,        // <code>: audio
  kZoom,         // <focal length>: zoom to it
  kTakePreview,  // take a preview picture
};

struct CommandEntry {
  Command command;
  std::string_view keyword;
  // A number may follow (a missing one reads 0); otherwise nothing may.
  bool takes_number;
  // The tree's item for the keyword alone ("Take picture"); empty: the tree has none.
  std::string_view name;
  // The tree's items "<keyword> <value>", one per row of this table, each read as `row_prefix`
  // and the row's label; null: none.
  const SettingsRow* table;
  std::string_view row_prefix;
};

// Every command, in the order the command tree lists them; the commands the tree lacks last.
std::span<const CommandEntry> Commands();

// The entry of `command`.
const CommandEntry& EntryOf(Command command);

// The entry whose keyword is exactly `keyword` (case-sensitive); nullptr when there is none.
const CommandEntry* FindKeyword(std::string_view keyword);

// A command line that FindCommand understood.
struct KnownCommand {
  const CommandEntry* entry;
  std::optional<int32_t> number;  // the number that followed the keyword, if one did
};

// The command of `line` when the line is known and well-formed: words separated by spaces (any
// number before, between and after them), a keyword of the table, and for a keyword that takes
// a number at most one more word, a decimal number with an optional sign within the 32-bit
// range; nothing after a keyword that takes none. nullopt for anything else. Whether the camera
// accepts the value is the camera's business: "FLASH 9" and "ZOOM 1000" are well-formed.
std::optional<KnownCommand> FindCommand(std::string_view line);

// The command line of `command` alone ("TAKE"), and with a number ("FLASH 2").
std::string CommandLine(Command command);
std::string CommandLine(Command command, int32_t number);

// One item of the command tree: what it reads and the command line it stands for.
struct CommandItem {
  std::string label;
  std::string command;
};

// The tree's 48 items in order: for each command of Commands(), its own item (when it has a
// name), then one per row of its table.
std::vector<CommandItem> CommandItems();

// The tree's label of the command line `command`, without leading spaces ("FLASH 2" reads
// "Flash Off"); "" for a line that is no item of the tree, letter for letter.
std::string CommandLabel(std::string_view command);

}  // namespace veltrop

#endif  // VELTROP_VOCABULARY_COMMANDS_H_
