// The command tree's items for the shooting modes (time-lapse, bracketing), which the tree shows
// only when settings may be edited (--edit-settings, --desktop): its standard items stay as they
// are otherwise.
//
// Constant data: any thread.
#ifndef VELTROP_VOCABULARY_SHOOTING_ITEMS_H_
#define VELTROP_VOCABULARY_SHOOTING_ITEMS_H_

#include <vector>

#include "vocabulary/commands.h"

namespace veltrop {

// In the tree's order, after its standard items.
std::vector<CommandItem> ShootingItems();

}  // namespace veltrop

#endif  // VELTROP_VOCABULARY_SHOOTING_ITEMS_H_
