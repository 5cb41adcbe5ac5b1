#include "gphoto/setting_choices.h"

#include <cctype>
#include <string_view>

namespace veltrop::gphoto {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<int> ChoiceForRow(SettingsRows rows, const std::vector<std::string>& choices,
                                size_t row) {
  const std::string_view label = Trimmed(rows[row].label);
  const std::string_view first_word = label.substr(0, label.find(' '));
  for (std::string_view wanted : {label, first_word}) {
    for (size_t i = 0; i < choices.size(); ++i) {
      if (SameNoCase(Trimmed(choices[i]), wanted)) return static_cast<int>(i);
    }
  }
  if (row < choices.size()) return static_cast<int>(row);
  return std::nullopt;
}

}  // namespace

std::optional<int> ChoiceForCode(SettingsRows rows, const std::vector<std::string>& choices,
                                 int32_t code) {
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].value == code) return ChoiceForRow(rows, choices, row);
  }
  return std::nullopt;
}

std::optional<int32_t> CodeForChoice(SettingsRows rows, const std::vector<std::string>& choices,
                                     int choice) {
  for (size_t row = 0; row < rows.size(); ++row) {
    if (ChoiceForRow(rows, choices, row) == choice) return rows[row].value;
  }
  return std::nullopt;
}

}  // namespace veltrop::gphoto
