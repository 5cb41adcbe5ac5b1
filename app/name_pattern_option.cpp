#include "app/name_pattern_option.h"

#include "camera/name_pattern.h"

namespace veltrop {

std::string NamePatternMistake(std::string_view pattern) {
  NamePattern::Error error;
  if (NamePattern::Parse(pattern, error)) return {};
  // The caret lines up under the byte in a terminal of one column a byte; UTF-8 text before it
  // may shift it, the character number never.
  return "--name-pattern: " + error.message + ", at character " +
         std::to_string(error.position + 1) + ":\n  " + std::string(pattern) + "\n  " +
         std::string(error.position, ' ') + "^";
}

}  // namespace veltrop
