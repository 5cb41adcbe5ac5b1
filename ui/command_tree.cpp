#include "ui/command_tree.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

#include "resources/image_paths.h"
#include "ui/receiver_link.h"
#include "vocabulary/commands.h"

namespace veltrop::ui {
namespace {

constexpr int kItemIdRole = Qt::UserRole;
constexpr int kStateImageRole = Qt::UserRole + 1;

uint32_t item_id_counter = 0;  // process-wide, window thread only; never reset

}  // namespace

std::vector<QIcon> LoadStateImages() {
  const QImage strip = QImage(QString::fromLatin1(resources::kTreeStatesPath))
                           .convertToFormat(QImage::Format_ARGB32);
  std::vector<QIcon> images;
  for (int n = 0; n < kStateImageCount; ++n) {
    QImage image(kStateImageWidth, kStateImageWidth, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (n != kStateNone && !strip.isNull()) {
      for (int y = 0; y < kStateImageWidth && y < strip.height(); ++y) {
        for (int x = 0; x < kStateImageWidth; ++x) {
          // Image n starts at strip column n * 14: image 2 covers columns 28 to 41.
          const int sx = n * kStateImageWidth + x;
          if (sx >= strip.width()) break;
          const QRgb pixel = strip.pixel(sx, y);
          // Only the colour bits are compared, so white is dropped whatever its alpha; other
          // pixels are forced opaque. 0xFFC0C0C0 is copied, 0xFFFFFFFF leaves the pixel
          // transparent.
          if ((pixel & 0xFFFFFF) != 0xFFFFFF) image.setPixel(x, y, pixel | 0xFF000000);
        }
      }
    }
    // The same pixels when the item is selected: the style would tint a generated one.
    const QPixmap pixmap = QPixmap::fromImage(image);
    QIcon& icon = images.emplace_back(pixmap);
    icon.addPixmap(pixmap, QIcon::Selected);
  }
  return images;
}

void SetUpCommandTree(QTreeWidget& tree) {
  // The items are all at the root, where the tree draws no lines and no expand boxes.
  tree.setRootIsDecorated(false);
  tree.setSelectionMode(QAbstractItemView::SingleSelection);
  tree.setSelectionBehavior(QAbstractItemView::SelectRows);
  tree.setAllColumnsShowFocus(true);
  tree.setDragEnabled(false);
  tree.setDragDropMode(QAbstractItemView::NoDragDrop);
  tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree.setIconSize(QSize(kStateImageWidth, kStateImageWidth));
  tree.setAccessibleName(QCoreApplication::translate("CCommandTree", "Commands for remote keys"));
  QPalette p = tree.palette();
  p.setColor(QPalette::Base, p.color(QPalette::Button));
  // The selection looks the same whether or not the tree has the focus.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
  }
  tree.setPalette(p);
}

uint32_t NextItemId() { return ++item_id_counter; }

uint32_t LastItemId() { return item_id_counter; }

// An item without a stored id reads as 0, a value the counter does not hand out before it wraps
// around.
uint32_t ItemId(const QTreeWidgetItem& item) { return item.data(0, kItemIdRole).toUInt(); }

int StateImage(const QTreeWidgetItem& item) { return item.data(0, kStateImageRole).toInt(); }

QString StateDescription(int image) {
  switch (image) {
    case kStateAdded:
      return QCoreApplication::translate("CCommandTree", "no key");
    case kStateLearnt:
      return QCoreApplication::translate("CCommandTree", "bound to a key");
    case kStateUnused:
      return QCoreApplication::translate("CCommandTree", "not used");
    case kStateDisplaced:
      return QCoreApplication::translate("CCommandTree", "its key moved to another command");
    default:
      return {};
  }
}

void SetStateImage(QTreeWidgetItem& item, int image, const std::vector<QIcon>& images) {
  if (image < 0 || static_cast<size_t>(image) >= images.size()) return;
  item.setData(0, kStateImageRole, image);
  item.setIcon(0, images[static_cast<size_t>(image)]);
  // The colour alone tells nothing to a screen reader, nor what yellow means to anyone.
  const QString description = StateDescription(image);
  item.setData(0, Qt::AccessibleDescriptionRole, description);
  item.setToolTip(0, description);
}

CCommandTree::CCommandTree(ReceiverLink& receiver, Window window)
    : receiver_(receiver), window_(std::move(window)) {}

void CCommandTree::SetUp(QTreeWidget* tree) {
  tree_ = tree;
  state_images_ = LoadStateImages();
  if (tree_ != nullptr) SetUpCommandTree(*tree_);
}

void CCommandTree::AddCommandItems() {
  for (const CommandItem& item : CommandItems()) AddCommandItem(item.label, item.command);
}

void CCommandTree::MarkLearnt(const std::set<std::string>& commands) {
  if (tree_ == nullptr || commands.empty()) return;
  // Every item, the branches' too.
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    QTreeWidgetItem& item = **it;
    const std::string* command = CommandFor(ItemId(item));
    if (command != nullptr && commands.contains(*command)) {
      SetStateImage(item, kStateLearnt, state_images_);
    }
  }
}

void CCommandTree::MarkCommand(const std::string& command, int image) {
  if (tree_ == nullptr) return;
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    QTreeWidgetItem& item = **it;
    const std::string* own = CommandFor(ItemId(item));
    if (own != nullptr && *own == command) SetStateImage(item, image, state_images_);
  }
}

void CCommandTree::AddCommandItem(const std::string& label, const std::string& command) {
  const uint32_t id = NextItemId();
  if (tree_ != nullptr) {
    // The constructor appends the item at the root and gives the tree ownership of it.
    auto* item = new QTreeWidgetItem(tree_);
    item->setText(0, QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())));
    item->setData(0, kItemIdRole, id);
    SetStateImage(*item, kStateAdded, state_images_);
  }
  // Assignment replaces an entry with the same low 16 bits: id 65537 maps to key 1, as id 1 does.
  command_table_[CommandKey(id)] = command;
}

QTreeWidgetItem* CCommandTree::AddBranch(const QString& label) {
  if (tree_ == nullptr) return nullptr;
  auto* item = new QTreeWidgetItem(tree_);
  item->setText(0, label);
  return item;
}

void CCommandTree::AddCommandItem(QTreeWidgetItem* parent, const QString& label,
                                  const std::string& command) {
  const uint32_t id = NextItemId();
  if (tree_ != nullptr && parent != nullptr) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, label);
    item->setData(0, kItemIdRole, id);
    SetStateImage(*item, kStateAdded, state_images_);
  }
  command_table_[CommandKey(id)] = command;
}

const std::string* CCommandTree::CommandFor(uint32_t item_id) const {
  auto entry = command_table_.find(CommandKey(item_id));
  return entry == command_table_.end() ? nullptr : &entry->second;
}

int CCommandTree::OnDblclk() {
  // The waiting dialog handles events while this method is still on the stack, so another
  // double-click could enter here; the flag turns it away.
  if (learn_in_progress_ != 0) return 0;
  learn_in_progress_ = 1;
  const bool prog = window_.prog_ticked();
  // The item with the caret, wherever the double-click landed.
  QTreeWidgetItem* item = tree_ != nullptr ? tree_->currentItem() : nullptr;
  const std::string* command = item != nullptr ? CommandFor(ItemId(*item)) : nullptr;
  if (prog && command != nullptr) {
    receiver_.SetCommandBeingLearnt(*command);
    // Filled in by the dialog run. If it still holds kNoLearnDialog afterwards, no dialog opened
    // and CancelLearning is skipped; otherwise a false from CancelLearning means the key was bound
    // before the cancel.
    LearnDialogHandle handle = kNoLearnDialog;
    const int result = window_.run_learn_dialog(&handle);
    // A dismissed dialog still counts as learnt when the receiver bound a key first; a dialog
    // that never opened never let the receiver learn.
    const bool learnt =
        result == 0 || (handle != kNoLearnDialog && !receiver_.CancelLearning(handle));
    if (learnt) {
      SetStateImage(*item, kStateLearnt, state_images_);
      MarkDisplacedCommand();
    } else {
      // Even an item learnt earlier goes back to image 1 here. Only the picture changes; a key the
      // receiver bound to the command before stays bound.
      SetStateImage(*item, kStateAdded, state_images_);
    }
  }
  learn_in_progress_ = 0;
  return 0;
}

void CCommandTree::MarkDisplacedCommand() {
  const std::string displaced = receiver_.DisplacedCommand();
  if (displaced.empty()) return;
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    QTreeWidgetItem* item = *it;
    const std::string* command = CommandFor(ItemId(*item));
    if (command != nullptr && *command == displaced) {
      SetStateImage(*item, kStateDisplaced, state_images_);
      receiver_.ClearDisplacedCommand();
      return;
    }
  }
}

}  // namespace veltrop::ui
