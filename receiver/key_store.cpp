// The key file's text: parsing what a person may have edited, and writing it back.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "receiver/key_store.h"
#include "vocabulary/command_parser.h"
#include "vocabulary/commands.h"

namespace veltrop {
namespace {

constexpr size_t kCodeLength = kKeyCodeLength;

constexpr char kHeader[] =
    "# Veltrop's remote keys, one binding a line: the key code (12 hexadecimal digits) and the\n"
    "# command that key runs; after an lircd key's command, a comment names its remote and\n"
    "# button. Lines starting with # are comments. Veltrop writes this file anew after every key\n"
    "# it learns or forgets (other comments are not kept); edit it while Veltrop is not running.\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The key code in upper case (as the receiver makes them), or "" when `word` is none.
std::string KeyCode(std::string_view word) {
  if (word.size() != kCodeLength) return {};
  std::string code;
  for (char c : word) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return code;
}

// Whether `text` is well-formed UTF-8 without control characters: a value as a setting takes it.
bool PrintableUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    // No overlong three- or four-byte forms, no surrogates, nothing past U+10FFFF.
    const unsigned char next = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) || (c == 0xF0 && next < 0x90) ||
        (c == 0xF4 && next > 0x8F)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The command with its words joined by single spaces, as the window's commands are written;
// "" when it holds a byte no command has (a control character or one outside ASCII). A command
// whose last argument is the rest of the line (SET's value) keeps that rest byte for byte, UTF-8
// and inner spaces included.
std::string JoinedCommand(std::string_view rest) {
  rest = Trim(rest);
  std::string command;
  size_t words = 0;
  size_t text_word = 0;  // the word the rest of the line starts at; 0: none
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && IsBlank(rest[at])) ++at;
    if (at >= rest.size()) break;
    if (words > 0 && words == text_word) {
      const std::string_view value = rest.substr(at);
      if (!PrintableUtf8(value)) return {};
      return command + ' ' + std::string(value);
    }
    const size_t start = at;
    while (at < rest.size() && !IsBlank(rest[at])) ++at;
    const std::string_view word = rest.substr(start, at - start);
    for (char c : word) {
      if (c < 0x21 || c > 0x7E) return {};
    }
    if (words == 0) {
      if (const CommandEntry* entry = FindKeyword(word)) {
        for (size_t i = 0; i < ArgumentCount(*entry); ++i) {
          if (entry->arguments[i] == ArgumentKind::kText) text_word = i + 1;
        }
      }
    }
    if (!command.empty()) command.push_back(' ');
    command += word;
    ++words;
  }
  return command;
}

// Splits a binding's rest into the command and its comment (after white space and '#').
std::pair<std::string_view, std::string_view> SplitComment(std::string_view rest) {
  for (size_t at = 1; at < rest.size(); ++at) {
    if (rest[at] == '#' && IsBlank(rest[at - 1])) return {rest.substr(0, at), rest.substr(at + 1)};
  }
  return {rest, {}};
}

// A name that reads back as written: printable ASCII, no blank, not empty.
bool Writable(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

// The remote's and button's names in `comment` ("remote button"), when `code` was made of them.
bool NamesOf(std::string_view comment, const std::string& code, LircdKeyName* names) {
  comment = Trim(comment);
  size_t gap = 0;
  while (gap < comment.size() && !IsBlank(comment[gap])) ++gap;
  const std::string_view remote = comment.substr(0, gap);
  const std::string_view button = Trim(comment.substr(gap));
  if (!Writable(remote) || !Writable(button)) return false;
  if (LircdKeyEvent(remote, button).Code() != code) return false;
  *names = {std::string(remote), std::string(button)};
  return true;
}

std::string Lines(size_t count) {
  return std::to_string(count) + (count == 1 ? " line" : " lines");
}

}  // namespace

LoadedKeys ParseKeyFile(std::string_view text) {
  LoadedKeys loaded;
  // The line of each key's binding, keyed by the map's own copy of the key code.
  std::unordered_map<std::string_view, int> line_of_key;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);  // written on Windows
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;

    const auto skip = [&](std::string reason) {
      if (loaded.skipped_count++ >= kSkippedLinesNamed) return;
      // Shown on a terminal and in the window: short, and no control bytes.
      std::string shown(raw.substr(0, kSkippedTextShown));
      for (char& c : shown) c = (c < 0x20 || c == 0x7F) ? '?' : c;
      if (raw.size() > kSkippedTextShown) shown += "...";
      loaded.skipped.push_back({number, std::move(shown), std::move(reason)});
    };
    size_t gap = 0;
    while (gap < line.size() && !IsBlank(line[gap])) ++gap;
    const std::string code = KeyCode(line.substr(0, gap));
    if (code.empty()) {
      skip("it does not start with a key code of 12 hexadecimal digits");
      continue;
    }
    const auto [rest, comment] = SplitComment(line.substr(gap));
    if (Trim(rest).empty()) {
      skip("no command follows the key code");
      continue;
    }
    const std::string command = JoinedCommand(rest);
    if (command.empty()) {
      skip("the command holds characters no command has");
      continue;
    }
    // Caught here rather than at the first press, which would only do nothing.
    if (CommandOrReason parsed = ParseCommand(command); !parsed.command) {
      skip(std::move(parsed.reason));
      continue;
    }
    if (auto earlier = line_of_key.find(code); earlier != line_of_key.end()) {
      skip("the key is bound already on line " + std::to_string(earlier->second));
      continue;
    }
    const auto bound = loaded.keys.emplace(code, command).first;
    line_of_key.emplace(bound->first, number);
    if (LircdKeyName names; NamesOf(comment, code, &names)) loaded.names.emplace(code, names);
  }
  return loaded;
}

std::string KeyCount(size_t count) {
  return std::to_string(count) + (count == 1 ? " key" : " keys");
}

std::string FormatKeyFile(const KeyMap& keys, const KeyNames& names) {
  std::string text = kHeader;
  for (const auto& [code, command] : keys) {
    text += code + ' ' + command;
    if (const auto name = names.find(code);
        name != names.end() && Writable(name->second.remote) && Writable(name->second.button)) {
      text += "  # " + name->second.remote + ' ' + name->second.button;
    }
    text += '\n';
  }
  return text;
}

std::string DescribeLoadProblems(const LoadedKeys& loaded, const std::string& path) {
  if (!loaded.refused.empty()) {
    return "The key file " + path +
           " is not loaded, as someone else may have written it: " + loaded.refused +
           ". Keys learnt now work until Veltrop ends.";
  }
  if (!loaded.error.empty()) {
    return "The key file " + path + " cannot be read (" + loaded.error +
           "); no keys were loaded. It is kept as it is until a key is learnt.";
  }
  const size_t skipped = std::max(loaded.skipped_count, loaded.skipped.size());
  if (skipped == 0) return {};
  std::string text = "The key file " + path + " has " + Lines(skipped) + " that were skipped:";
  for (const SkippedLine& line : loaded.skipped) {
    text += "\n  line " + std::to_string(line.number) + " \"" + line.text + "\": " + line.reason;
  }
  if (skipped > loaded.skipped.size()) {
    const size_t more = skipped - loaded.skipped.size();
    text += "\n  and " + std::to_string(more) + (more == 1 ? " more line" : " more lines");
  }
  text += "\nThe other " + KeyCount(loaded.keys.size()) +
          (loaded.keys.size() == 1 ? " was" : " were") +
          " loaded. The file is kept as it is until a key is learnt.";
  return text;
}

}  // namespace veltrop
