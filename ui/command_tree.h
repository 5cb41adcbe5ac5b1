// The command tree (control 1010 of the main window): one root item per command a remote key can
// be bound to, each with a label, a state image and its item id as item data. CCommandTree holds
// the tree's state for the window that owns it: the command table (item id -> command), the
// state images and learning a key for the current item.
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
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "window_link/main_window_link.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace veltrop::ui {

class ReceiverLink;

inline constexpr int kStateNone = 0;
inline constexpr int kStateAdded = 1;      // dark green
inline constexpr int kStateLearnt = 2;     // bright green, crossed
inline constexpr int kStateUnused = 3;     // red, crossed; no item ever shows it
inline constexpr int kStateDisplaced = 4;  // yellow, crossed
inline constexpr int kStateImageCount = 7;
inline constexpr int kStateImageWidth = 14;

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
// What state image `image` means, in words: each item's accessible description and tooltip
// ("no key", "bound to a key", "its key moved to another command"); empty for image 0.
QString StateDescription(int image);
int StateImage(const QTreeWidgetItem& item);
void SetStateImage(QTreeWidgetItem& item, int image, const std::vector<QIcon>& images);

class CCommandTree {
 public:
  // What learning needs of the window: the Prog flag as its check box shows it now (the window
  // pulls its fields), and a run of the waiting dialog (CMainDlg::RunLearnDialog).
  struct Window {
    std::function<bool()> prog_ticked;
    std::function<int(LearnDialogHandle* handle)> run_learn_dialog;
  };

  // `receiver` must outlive the tree's state.
  CCommandTree(ReceiverLink& receiver, Window window);

  // Takes over the tree control (may be nullptr: then items go only into the command table) and
  // gives it its look and the state images.
  void SetUp(QTreeWidget* tree);
  QTreeWidget* widget() const { return tree_; }

  // Adds the 48 items of CommandItems() (vocabulary/commands.h).
  void AddCommandItems();
  // Gives state image 2 to every item (the branches' included) whose command is in `commands`:
  // the keys remembered from an earlier run (--remember-keys).
  void MarkLearnt(const std::set<std::string>& commands);
  // Gives state image `image` to every item whose command is `command`.
  void MarkCommand(const std::string& command, int image);
  // Adds an item at the end of the tree, with state image 1 and the next item id, and a copy of
  // `command` to the command table under that id.
  void AddCommandItem(const std::string& label, const std::string& command);
  // Adds an item `label` at the end of the tree that stands for no command (a branch, with no
  // item id and no state image) and returns it; nullptr without a tree control.
  QTreeWidgetItem* AddBranch(const QString& label);
  // As AddCommandItem, as the last child of `parent` (a branch), with `label` as it is.
  void AddCommandItem(QTreeWidgetItem* parent, const QString& label, const std::string& command);
  // Empties the command table; the tree's items stay.
  void ClearCommandTable() { command_table_.clear(); }
  // The command the table holds for `item_id` (its low 16 bits), or nullptr.
  const std::string* CommandFor(uint32_t item_id) const;
  size_t command_table_size() const { return command_table_.size(); }

  // The learn handler, run by a double-click anywhere on the tree: with "Prog" ticked, learns
  // the next key for the current item (the one with the caret) through the waiting dialog and
  // marks the item, and the item whose command lost the key. Returns 0, for the tree's own
  // handling to go on. Returns at once while a learn is in progress.
  int OnDblclk();

 private:
  // Marks the item whose command lost a newly learnt key.
  void MarkDisplacedCommand();

  ReceiverLink& receiver_;
  const Window window_;
  QTreeWidget* tree_ = nullptr;
  std::map<uint16_t, std::string> command_table_;  // low 16 bits of an item id -> command
  std::vector<QIcon> state_images_;
  int32_t learn_in_progress_ = 0;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_COMMAND_TREE_H_
