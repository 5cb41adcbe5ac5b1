// The command tree (control 1010 of the main window): one root item per command a remote key can
// be bound to, each with a label, a state image and its item id as item data.
//
// The state image tells what happened to the item's command in this run (the key map itself
// belongs to the receiver): 1 added (or learning dismissed), 2 a key was learnt for it, 4 a newly
// learnt key was taken from it. 0 shows nothing, 3 is never set.
//
// Item ids come from one counter for the whole process, which starts at 0 and is never reset:
// the first window's items are 1 to 48, a second window in the same process continues at 49.
//
// Window thread only.
#ifndef VELTROP_UI_COMMAND_TREE_H_
#define VELTROP_UI_COMMAND_TREE_H_

#include <QIcon>

#include <cstdint>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace veltrop::ui {

inline constexpr int kStateNone = 0;
inline constexpr int kStateAdded = 1;      // dark green
inline constexpr int kStateLearnt = 2;     // bright green, crossed
inline constexpr int kStateUnused = 3;     // red, crossed; no item ever shows it
inline constexpr int kStateDisplaced = 4;  // yellow, crossed
inline constexpr int kStateImageCount = 7;
inline constexpr int kStateImageWidth = 14;

// One item of the tree: what it reads and the command it stands for.
struct CommandItem {
  std::string label;
  std::string command;
};

// The 48 items in the order the tree lists them: the fixed items and one per row of the light
// source, flash, focus, colour, resolution, ISO, beeper and audio tables ("%s %d" of keyword and
// row value).
std::vector<CommandItem> CommandItems();

// The state images cut from the strip of bitmap 129, kStateImageWidth pixels each, pure white
// transparent; image 0 is replaced by a fully transparent one, since it shows nothing. Each
// looks the same whether or not its item is selected. Always kStateImageCount images (blank ones
// when the strip cannot be read).
std::vector<QIcon> LoadStateImages();

// Gives the tree its look (whole-row selection kept while the tree has no focus, no dragging or
// editing, the button-face colour behind the items, room for the state images).
void SetUpCommandTree(QTreeWidget& tree);

// Draws the next value of the process-wide item id counter.
uint32_t NextItemId();
// The id the counter gave last; 0 before the first item.
uint32_t LastItemId();

// The command table's key for an item id: its low 16 bits.
inline uint16_t CommandKey(uint32_t item_id) { return static_cast<uint16_t>(item_id & 0xFFFF); }

// An item's id (its item data) and state image number, and setting the latter with the image
// from `images` (a number outside the list leaves the item unchanged).
uint32_t ItemId(const QTreeWidgetItem& item);
int StateImage(const QTreeWidgetItem& item);
void SetStateImage(QTreeWidgetItem& item, int image, const std::vector<QIcon>& images);

}  // namespace veltrop::ui

#endif  // VELTROP_UI_COMMAND_TREE_H_
