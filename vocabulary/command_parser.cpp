// Reading command lines by the table: the camera's lenient reading and people's strict one.
#include "vocabulary/command_parser.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>
#include <vector>

namespace veltrop {
namespace {

// Compares with the ASCII digits directly, so the locale has no say and a byte above 127 is simply
// no digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The white space the lenient rule skips; a space cannot occur inside a word.
bool IsSkippedSpace(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// A word of a line and where it starts.
struct Word {
  // A view into the line, valid only as long as the line's buffer.
  std::string_view text;
  // Lets a text argument take the line from here to its end, inner spaces included.
  size_t start = 0;
};

// Every word of `line`, uncut.
std::vector<Word> AllWords(std::string_view line) {
  std::vector<Word> words;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) return words;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    words.push_back({line.substr(start, at - start), start});
  }
}

const CommandEntry* FindIn(std::span<const CommandEntry> table, std::string_view keyword) {
  // SplitCommandWords leaves word 0 empty for a blank line, which must find no row.
  if (keyword.empty()) return nullptr;
  for (const CommandEntry& entry : table) {
    if (entry.keyword == keyword) return &entry;
  }
  return nullptr;
}

// The test for empty is needed because std::all_of holds for no characters: a bare "+" or the end
// of "1." would pass otherwise.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

std::optional<int32_t> Digits(std::string_view digits, bool negative) {
  // The caller has taken one sign off already, so "+-2" arrives as "-2" and is refused here.
  if (!AllDigits(digits)) return std::nullopt;
  // Read as a magnitude in 64 bits, so that -2147483648 reads and longer runs are caught.
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A run too long even for 64 bits, such as 99999999999999999999, comes back as an error rather
  // than a wrapped value.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // The negative side reaches one further: 2147483648 is accepted after a '-' and refused without
  // it.
  const uint64_t limit = uint64_t{std::numeric_limits<int32_t>::max()} + (negative ? 1 : 0);
  if (value > limit) return std::nullopt;
  // Negated in 64 bits, because 2147483648 does not fit an int32_t before the sign is applied.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value))
                  : static_cast<int32_t>(value);
}

// One argument of `kind` strictly from `word`; nullopt when it is not one.
std::optional<Argument> Strict(ArgumentKind kind, std::string_view word) {
  Argument argument;
  argument.kind = kind;
  switch (kind) {
    case ArgumentKind::kInteger:
    case ArgumentKind::kStep: {
      const std::optional<int32_t> n =
          kind == ArgumentKind::kInteger ? ParseInteger(word) : ParseStep(word);
      if (!n) return std::nullopt;
      argument.number = *n;
      return argument;
    }
    case ArgumentKind::kDecimal: {
      const std::optional<double> d = ParseDecimal(word);
      if (!d) return std::nullopt;
      argument.decimal = *d;
      return argument;
    }
    case ArgumentKind::kSetting:
    case ArgumentKind::kText:
      // No word has a wrong form as a name or a value, so this case cannot fail.
      argument.text = std::string(word);
      return argument;
    case ArgumentKind::kNone:
      break;
  }
  return std::nullopt;
}

const char* Describe(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::kInteger:
      return "a whole number";
    case ArgumentKind::kDecimal:
      return "a number such as 1.5";
    case ArgumentKind::kStep:
      return "a step such as +1 or -2";
    case ArgumentKind::kSetting:
      return "a setting's name";
    case ArgumentKind::kText:
      return "a value";
    case ArgumentKind::kNone:
      break;
  }
  return "";
}

// What `entry` takes, as the reason a text that does not match it is refused.
std::string Usage(const CommandEntry& entry) {
  const std::string keyword(entry.keyword);
  const size_t count = ArgumentCount(entry);
  if (count == 0) return keyword + " takes no number or other word";
  // The loop below would word such a row as "takes optionally a whole number".
  if (count == 1 && entry.arguments[0] == ArgumentKind::kInteger && entry.required == 0) {
    return keyword + " takes one whole number at most";
  }
  std::string usage = keyword + " takes ";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) usage += " and ";
    // The first `required` arguments must be given and those after them may be left out, so
    // optional ones can only stand at the end.
    if (i >= entry.required) usage += "optionally ";
    usage += Describe(entry.arguments[i]);
  }
  return usage;
}

}  // namespace

CommandWords SplitCommandWords(std::string_view line) {
  CommandWords split;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) return split;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    // Words beyond the fourth are dropped; only the first ones ever mean anything.
    if (split.count < kCommandWords) {
      // The cut does not make two words of a long one: `at` is already past its end, so the bytes
      // after the 127th are lost and the next word is read as usual.
      split.words[split.count++] =
          std::string(line.substr(start, std::min(at - start, kMaxCommandWordBytes)));
    }
  }
}

// Gives a number for whatever it gets: "\t-12abc" is -12, and "+-2" is 0 because the digit loop
// meets the second sign at once.
int32_t ReadInteger(std::string_view word) {
  size_t i = 0;
  while (i < word.size() && IsSkippedSpace(word[i])) ++i;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  // Stop accumulating once past the 32-bit range: the result saturates.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < word.size() && IsDigit(word[i]); ++i) {
    // Capping at each digit keeps the product within 64 bits however long the run is. The cap is
    // 2147483648, one past the largest int32_t, so that the smallest one is still reached exactly.
    value = std::min(value * 10 + (word[i] - '0'), kLimit);
  }
  // At the cap a negative word gives -2147483648 and a positive one is brought down to 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::optional<int32_t> ParseInteger(std::string_view word) {
  bool negative = false;
  // The sign is taken off here because std::from_chars does not accept a leading '+'.
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  return Digits(word, negative);
}

std::optional<int32_t> ParseStep(std::string_view word) {
  // The sign is what tells a step from a plain number: "+1" passes and "1" does not.
  if (word.empty() || (word.front() != '+' && word.front() != '-')) return std::nullopt;
  return ParseInteger(word);
}

std::optional<double> ParseDecimal(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  const size_t point = word.find('.');
  // Without a point this is the whole word. Checking the digits first keeps out "inf" and ".5",
  // which std::from_chars would take by itself.
  if (!AllDigits(word.substr(0, point))) return std::nullopt;
  if (point != std::string_view::npos && !AllDigits(word.substr(point + 1))) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return negative ? -value : value;
}

// Works on the cut words, except that a text comes from the uncut line. `entry` is set only after
// the last argument has been read, so an early return gives a command that does nothing.
ParsedCommand ReadCommand(std::string_view line, std::span<const CommandEntry> table) {
  const CommandWords split = SplitCommandWords(line);
  ParsedCommand command;
  const CommandEntry* entry = FindIn(table, split.words[0]);
  if (entry == nullptr) return command;
  for (size_t i = 0; i < ArgumentCount(*entry); ++i) {
    const ArgumentKind kind = entry->arguments[i];
    // Word 0 is the keyword, so argument i is word i + 1.
    const size_t w = 1 + i;
    Argument& argument = command.arguments[i];
    if (kind == ArgumentKind::kText) {
      // The rest of the line as it stands, past the word limits.
      if (const std::vector<Word> all = AllWords(line); w < all.size()) {
        argument.kind = kind;
        // Trailing spaces belong to the text: "SET n a  " gives "a  ".
        argument.text = std::string(line.substr(all[w].start));
      }
    } else if (w < split.count) {
      // A whole number never fails here: "FLASH two" reads as 0 and still counts as given.
      if (kind == ArgumentKind::kInteger) {
        argument.kind = kind;
        argument.number = ReadInteger(split.words[w]);
      } else if (std::optional<Argument> read = Strict(kind, split.words[w])) {
        argument = std::move(*read);
      } else {
        // Returns a fresh command, because `command` may hold earlier arguments: in "STEP f-number
        // 2" the name has been read before the step fails.
        return {};
      }
    }
    // The kind is still kNone only if no word stood there. A missing optional argument keeps its
    // defaults, so number() gives 0.
    if (argument.kind == ArgumentKind::kNone && i < entry->required) return {};
  }
  command.entry = entry;
  return command;
}

// Compares and counts the uncut words, so that it can refuse what ReadCommand cuts or passes over.
// A change to one of the two must keep them agreeing on each accepted line, which the fuzzer
// checks.
CommandOrReason ParseCommand(std::string_view line, std::span<const CommandEntry> table) {
  const std::vector<Word> words = AllWords(line);
  if (words.empty()) return {std::nullopt, "there is no command"};
  const CommandEntry* entry = FindIn(table, words[0].text);
  if (entry == nullptr) {
    return {std::nullopt, "there is no such command (commands are spelt in capitals)"};
  }
  // One reason serves for a missing, a misread and a surplus word alike.
  const CommandOrReason refused{std::nullopt, Usage(*entry)};
  ParsedCommand command;
  command.entry = entry;
  const size_t count = ArgumentCount(*entry);
  for (size_t i = 0; i < count; ++i) {
    const ArgumentKind kind = entry->arguments[i];
    const size_t w = 1 + i;
    if (w >= words.size()) {
      if (i < entry->required) return refused;
      break;
    }
    // A text takes the rest of the line, so the command ends here, before the checks for length
    // and surplus words. An argument listed after a text would not be read.
    if (kind == ArgumentKind::kText) {
      command.arguments[i].kind = kind;
      command.arguments[i].text = std::string(line.substr(words[w].start));
      return {std::move(command), ""};
    }
    // The camera cuts a longer word, and would read another value.
    if (words[w].text.size() > kMaxCommandWordBytes) return refused;
    std::optional<Argument> argument = Strict(kind, words[w].text);
    if (!argument) return refused;
    command.arguments[i] = std::move(*argument);
  }
  // "FLASH 2 3" is three words against the keyword and one argument, so it is refused.
  if (words.size() > 1 + count) return refused;
  return {std::move(command), ""};
}

}  // namespace veltrop
