// How the program's setting codes (the rows of a settings table) meet the choices of a camera's
// configuration widget. A code goes to the choice whose label equals the row's label, or the
// label's first word ("1600x1200 Norm" -> "1600x1200"), ignoring case and surrounding spaces;
// a row whose label no choice carries goes to the choice at the row's own position. Any thread
// may call.
#ifndef VELTROP_GPHOTO_SETTING_CHOICES_H_
#define VELTROP_GPHOTO_SETTING_CHOICES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vocabulary/settings_tables.h"

namespace veltrop::gphoto {

using SettingsRows = std::span<const SettingsRow>;

// How a row that names no choice is taken: by its position among the choices, or not at all
// (image sizes: a size is its name, never a neighbour's).
enum class Unnamed { kByPosition, kNone };

// The choice (index into `choices`) that `code` selects; nullopt for a code that is not in the
// table, or whose row neither matches a label nor has a choice at its position.
std::optional<int> ChoiceForCode(SettingsRows rows, const std::vector<std::string>& choices,
                                 int32_t code, Unnamed unnamed = Unnamed::kByPosition);

// The code of the first row that selects `choice`; nullopt when no row does.
std::optional<int32_t> CodeForChoice(SettingsRows rows, const std::vector<std::string>& choices,
                                     int choice, Unnamed unnamed = Unnamed::kByPosition);

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_SETTING_CHOICES_H_
