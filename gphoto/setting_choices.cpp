#include "gphoto/setting_choices.h"

#include <cctype>
#include <string_view>

namespace veltrop::gphoto {
namespace {

// The names cameras' drivers give a row's choice, besides the row's own label (libgphoto2's PTP
// driver says "Automatic Flash", "Fill flash", "Automatic", "Automatic Macro"; other drivers
// "Auto", "Cloudy", "Red-eye"). Compared as normalised below.
struct Aliases {
  const SettingsRow* table;
  int32_t value;
  std::string_view names[6];  // unused ones empty
};
constexpr Aliases kAliases[] = {
    {kFlashTable, 0, {"auto", "automatic", "automatic flash", "auto flash", "flash auto"}},
    {kFlashTable, 1, {"fill flash", "fill", "flash on", "forced", "forced flash", "always"}},
    {kFlashTable, 2, {"flash off", "never"}},
    {kFlashTable,
     3,
     {"red eye", "red eye automatic", "red eye auto", "auto red eye", "red eye reduction",
      "automatic red eye"}},
    {kIsoTable, 0, {"automatic", "iso auto", "auto iso"}},
    {kLightSourceTable, 0, {"automatic", "awb"}},
    {kLightSourceTable, 2, {"cloudy", "cloud"}},
    {kLightSourceTable, 6, {"preset", "custom", "manual", "preset manual"}},
    {kFocusTable, 1, {"automatic macro", "auto macro", "af macro"}},
    {kFocusTable, 2, {"auto", "automatic", "af", "autofocus"}},
    {kFocusTable, 3, {"infinite", "infinity focus"}},
};

// Lower case, surrounding spaces dropped, '-' and '_' taken as spaces, runs of spaces as one.
std::string Normalised(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool space = std::isspace(u) || c == '-' || c == '_';
    if (space) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(std::tolower(u)));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The choice that the row's label, one of its aliases or the label's first word ("1600x1200
// Norm" -> "1600x1200") names.
std::optional<int> NamedChoice(SettingsRows rows, const std::vector<std::string>& choices,
                               size_t row) {
  const std::string label = Normalised(rows[row].label);
  std::vector<std::string> wanted = {label};
  for (const Aliases& a : kAliases) {
    if (a.table == rows.data() && a.value == rows[row].value) {
      for (std::string_view name : a.names) {
        if (!name.empty()) wanted.push_back(Normalised(name));
      }
    }
  }
  wanted.push_back(label.substr(0, label.find(' ')));
  for (const std::string& name : wanted) {
    for (size_t i = 0; i < choices.size(); ++i) {
      if (Normalised(choices[i]) == name) return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

// The choice a row selects: the one it names; else the one at its own position, unless another
// row names that choice (a camera without "AUTO" must not take "100" for it).
std::optional<int> ChoiceForRow(SettingsRows rows, const std::vector<std::string>& choices,
                                size_t row, Unnamed unnamed) {
  if (std::optional<int> named = NamedChoice(rows, choices, row)) return named;
  if (unnamed == Unnamed::kNone || row >= choices.size()) return std::nullopt;
  for (size_t other = 0; other < rows.size(); ++other) {
    if (NamedChoice(rows, choices, other) == static_cast<int>(row)) return std::nullopt;
  }
  return static_cast<int>(row);
}

}  // namespace

std::optional<int> ChoiceForCode(SettingsRows rows, const std::vector<std::string>& choices,
                                 int32_t code, Unnamed unnamed) {
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].value == code) return ChoiceForRow(rows, choices, row, unnamed);
  }
  return std::nullopt;
}

std::optional<int32_t> CodeForChoice(SettingsRows rows, const std::vector<std::string>& choices,
                                     int choice, Unnamed unnamed) {
  // A row that names the choice comes before one that selects it by position.
  for (size_t row = 0; row < rows.size(); ++row) {
    if (NamedChoice(rows, choices, row) == choice) return rows[row].value;
  }
  for (size_t row = 0; row < rows.size(); ++row) {
    if (ChoiceForRow(rows, choices, row, unnamed) == choice) return rows[row].value;
  }
  return std::nullopt;
}

}  // namespace veltrop::gphoto
