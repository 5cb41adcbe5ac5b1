/*
 * Lists the shooting-mode items by hand, pairing each label with its command line; the 1/3 EV step
 * is written 0.333.
 */
#include "vocabulary/shooting_items.h"

namespace veltrop {

std::vector<CommandItem> ShootingItems() {
  return {
      {"Time-lapse every second", "INTERVAL 1"},
      {"Time-lapse every 5 seconds", "INTERVAL 5"},
      {"Time-lapse every 30 seconds", "INTERVAL 30"},
      {"Stop time-lapse", "INTERVAL 0"},
      {"Bracket 3 pictures, 1 EV apart", "BRACKET 3 1"},
      {"Bracket 5 pictures, 1/3 EV apart", "BRACKET 5 0.333"},
  };
}

}  // namespace veltrop
