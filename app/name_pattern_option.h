// --name-pattern=PATTERN: its check at start, with a message that points at the fault.
//
// Pure functions: any thread.
#ifndef VELTROP_APP_NAME_PATTERN_OPTION_H_
#define VELTROP_APP_NAME_PATTERN_OPTION_H_

#include <string>
#include <string_view>

namespace veltrop {

inline constexpr char kNamePatternOption[] = "name-pattern";

// "" when `pattern` is one NamePattern takes; otherwise the mistake, the pattern and a caret
// under the place:
//   --name-pattern: unknown field {sek} (...), at character 8:
//     {date}/{sek}.{ext}
//            ^
std::string NamePatternMistake(std::string_view pattern);

}  // namespace veltrop

#endif  // VELTROP_APP_NAME_PATTERN_OPTION_H_
