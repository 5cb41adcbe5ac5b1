// The one parser of command lines, read by the table (vocabulary/table.h).
//
// A command line is words separated by runs of spaces (only the space parts words: a tab belongs
// to the word it stands in); the first word is the keyword, compared byte for byte, and the
// row's arguments follow. It is read in two ways:
//
// - ReadCommand is how the camera reads what reaches its queue, and never refuses: at most four
//   words count, each cut to 127 bytes; a whole number follows the lenient rule ("12abc" is 12,
//   no digits or no word 0, beyond the 32-bit range the nearest end); surplus words are passed
//   over ("TAKE 5" takes a picture); an unknown keyword, or an argument of another kind that does
//   not read, is a command that does nothing.
// - ParseCommand is for the places that take people's text (the key file, later the command line
//   and the browser): the same reading, refused with the reason when the table does not know the
//   text exactly. What it accepts, ReadCommand reads into the same command.
//
// Pure functions: any thread.
#ifndef VELTROP_VOCABULARY_COMMAND_PARSER_H_
#define VELTROP_VOCABULARY_COMMAND_PARSER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vocabulary/table.h"

namespace veltrop {

inline constexpr size_t kCommandWords = 4;
inline constexpr size_t kMaxCommandWordBytes = 127;

// The words the camera reads: at most kCommandWords, each cut to kMaxCommandWordBytes.
struct CommandWords {
  std::array<std::string, kCommandWords> words;
  size_t count = 0;
};
CommandWords SplitCommandWords(std::string_view line);

// The lenient rule for a whole number: white space (tab, line feed, vertical tab, form feed,
// carriage return, space) skipped, an optional sign, decimal digits up to the first other byte;
// no digits give 0; beyond the 32-bit range the nearest end.
int32_t ReadInteger(std::string_view word);

// The strict readings, nullopt for a word that is not exactly one.
// An optional sign and digits, within the 32-bit range.
std::optional<int32_t> ParseInteger(std::string_view word);
// An optional sign, digits, and optionally a point and more digits ("1.5", "-0.25", "+2").
std::optional<double> ParseDecimal(std::string_view word);
// A sign, then digits, within the 32-bit range ("+1", "-2").
std::optional<int32_t> ParseStep(std::string_view word);

// One argument as read; kind kNone where none was given.
struct Argument {
  ArgumentKind kind = ArgumentKind::kNone;
  int32_t number = 0;  // kInteger, kStep
  double decimal = 0;  // kDecimal
  std::string text;    // kSetting, kText
  friend bool operator==(const Argument&, const Argument&) = default;
};

struct ParsedCommand {
  const CommandEntry* entry = nullptr;  // nullptr: the command does nothing
  std::array<Argument, kMaxArguments> arguments;
  // The first argument's number: a whole number's value, 0 when it was not given.
  int32_t number() const { return arguments[0].number; }
  friend bool operator==(const ParsedCommand&, const ParsedCommand&) = default;
};

// The camera's reading of `line`, by the rows of `table`.
ParsedCommand ReadCommand(std::string_view line,
                          std::span<const CommandEntry> table = CommandTable());

// People's text: the command, or why it is refused (the reason does not repeat the line).
struct CommandOrReason {
  std::optional<ParsedCommand> command;
  std::string reason;  // "" when accepted
};
CommandOrReason ParseCommand(std::string_view line,
                             std::span<const CommandEntry> table = CommandTable());

}  // namespace veltrop

#endif  // VELTROP_VOCABULARY_COMMAND_PARSER_H_
