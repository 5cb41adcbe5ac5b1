/*
 * Shows the key bindings in a table and unbinds them, either one key at a time from the dialog or
 * all keys of one command from the tree's context menu. Nothing here owns the bindings: each
 * listing and check asks the receiver again, and unbinding goes through the callback handed to
 * CKeyList. CKeysDlg knows only its two callbacks, which CKeyList::ShowDialog points at the
 * receiver and at Forget. Both ways of forgetting end in MarkUnbound, which compares the bindings
 * left with the tree. AttachTo has to run before the tree has its menu.
 */
#include "ui/keys_dlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "ui/command_tree.h"
#include "vocabulary/commands.h"

namespace veltrop::ui {
namespace {

QString Bytes(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// kColumnCount must stay last: its value, 3, is the number of columns the table is made with.
enum Column { kKeyColumn, kCommandColumn, kForgetColumn, kColumnCount };

}  // namespace

QString KeyText(const ReceiverLink::BoundKey& key) {
  // Both names are needed; if either is missing the code stands in for the pair.
  if (key.names.remote.empty() || key.names.button.empty()) return Bytes(key.code);
  //: An lircd key: %1 is the button's name, %2 the remote's, as lircd's configuration has them.
  return CKeysDlg::tr("%1 on %2").arg(Bytes(key.names.button), Bytes(key.names.remote));
}

QString CommandText(const std::string& command) {
  const std::string label = CommandLabel(command);
  return Bytes(label.empty() ? command : label);
}

CKeysDlg::CKeysDlg(std::function<std::vector<ReceiverLink::BoundKey>()> list,
                   std::function<void(const std::string& code)> forget, QWidget* parent)
    : QDialog(parent), list_(std::move(list)), forget_(std::move(forget)) {
  setWindowTitle(tr("Keys"));
  auto* layout = new QVBoxLayout(this);
  empty_ = new QLabel(tr("No key is bound. Tick \"Prog\" and double-click a command to teach "
                         "it a key."),
                      this);
  empty_->setWordWrap(true);
  layout->addWidget(empty_);
  table_ = new QTableWidget(0, kColumnCount, this);
  table_->setHorizontalHeaderLabels({tr("Key"), tr("Command"), QString()});
  table_->setAccessibleName(tr("Bound keys"));
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Arrows move between the rows; Tab goes on to the "Forget" buttons and "Close".
  table_->setTabKeyNavigation(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->horizontalHeader()->setSectionResizeMode(kKeyColumn, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(kCommandColumn, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(kForgetColumn, QHeaderView::ResizeToContents);
  layout->addWidget(table_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so it raises rejected and never accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(420, 320);
  // Comes last because it fills table_ and shows or hides empty_, which must exist by then.
  Reload();
}

void CKeysDlg::Reload() {
  const std::vector<ReceiverLink::BoundKey> keys = list_();
  // codes_ runs parallel to the table: codes_[n] is the key in row n, so both are rebuilt in the
  // same loop.
  codes_.clear();
  table_->setRowCount(static_cast<int>(keys.size()));
  int row = 0;
  for (const ReceiverLink::BoundKey& key : keys) {
    codes_.push_back(key.code);
    auto* name = new QTableWidgetItem(KeyText(key));
    name->setToolTip(Bytes(key.code));
    table_->setItem(row, kKeyColumn, name);
    table_->setItem(row, kCommandColumn, new QTableWidgetItem(CommandText(key.command)));
    auto* forget = new QPushButton(tr("Forget"), table_);
    //: %1 is a key as the list shows it, %2 its command.
    forget->setAccessibleName(tr("Forget %1 (%2)").arg(KeyText(key), CommandText(key.command)));
    // The handler runs long after this loop, when `keys` is gone, so it holds its own copy of the
    // code.
    const std::string code = key.code;
    connect(forget, &QPushButton::clicked, this, [this, code] {
      forget_(code);
      // Out of the button's own signal: the reload deletes the button.
      QMetaObject::invokeMethod(
          this, [this] { Reload(); }, Qt::QueuedConnection);
    });
    table_->setCellWidget(row, kForgetColumn, forget);
    ++row;
  }
  empty_->setVisible(keys.empty());
  table_->setVisible(!keys.empty());
}

CKeyList::CKeyList(ReceiverLink& receiver, CCommandTree& tree, ForgetFn forget,
                   SysCommandFn sys_command, QWidget& window)
    : receiver_(receiver),
      tree_(tree),
      forget_(std::move(forget)),
      sys_command_(std::move(sys_command)),
      window_(window) {}

void CKeyList::AddMenuItem(QMenu& menu, int command) {
  // The number travels in the action's data, where FillTreeMenu reads it back for its own copy of
  // the item.
  menu.addAction(tr("&Keys..."))->setData(command);
}

void CKeyList::AttachTo(QTreeWidget* tree, QMenu& system_menu) {
  tree_widget_ = tree;
  // Kept even when there is no tree, so FillTreeMenu can still add these items. The menu is not
  // owned and must outlive its use here.
  system_menu_ = &system_menu;
  if (tree == nullptr) return;
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, &CKeyList::ShowTreeMenu);
}

void CKeyList::ShowDialog() {
  CKeysDlg dialog([this] { return receiver_.BoundKeys(); },
                  [this](const std::string& code) { Forget(code); }, &window_);
  // Points at a local object, so it is valid only while exec() runs and is cleared before the
  // dialog is destroyed.
  dialog_ = &dialog;
  dialog.exec();
  dialog_ = nullptr;
}

void CKeyList::Forget(const std::string& code) {
  std::string command;
  // The command has to be looked up before forget_ runs, because afterwards the binding that names
  // it is gone.
  for (const ReceiverLink::BoundKey& key : receiver_.BoundKeys()) {
    if (key.code == code) command = key.command;
  }
  if (!forget_(code)) return;
  MarkUnbound({command});
}

int CKeyList::ForgetKeysOf(const std::string& command) {
  int forgotten = 0;
  for (const ReceiverLink::BoundKey& key : receiver_.BoundKeys()) {
    // Only keys that forget_ reports as unbound count. With two keys on "FLASH 2" and both
    // unbound, the result is 2.
    if (key.command == command && forget_(key.code)) ++forgotten;
  }
  MarkUnbound({command});
  return forgotten;
}

bool CKeyList::HasKey(const std::string& command) const {
  const auto keys = receiver_.BoundKeys();
  return std::any_of(keys.begin(), keys.end(), [&command](const ReceiverLink::BoundKey& key) {
    return key.command == command;
  });
}

void CKeyList::MarkUnbound(const std::vector<std::string>& commands) {
  std::set<std::string> bound;
  // Read after the forgetting, so a command that another key still runs is found here and keeps
  // its state image.
  for (const ReceiverLink::BoundKey& key : receiver_.BoundKeys()) bound.insert(key.command);
  for (const std::string& command : commands) {
    if (!bound.contains(command)) tree_.MarkCommand(command, kStateAdded);
  }
}

void CKeyList::FillTreeMenu(QMenu& menu, const std::string* command) {
  // Added even when it cannot be used, only disabled, so it is the first item whatever the tree's
  // selection. A null `command` means there is nothing to forget.
  QAction* forget = menu.addAction(tr("&Forget key"));
  forget->setEnabled(command != nullptr && HasKey(*command));
  if (command != nullptr) {
    // Copied because the handler fires later and must not depend on the caller's pointer.
    const std::string chosen = *command;
    connect(forget, &QAction::triggered, this, [this, chosen] { ForgetKeysOf(chosen); });
  }
  if (system_menu_ == nullptr) return;
  menu.addSeparator();
  for (QAction* item : system_menu_->actions()) {
    if (item->isSeparator()) {
      menu.addSeparator();
      continue;
    }
    const int sys_command = item->data().toInt();
    connect(menu.addAction(item->text()), &QAction::triggered, this,
            [this, sys_command] { sys_command_(sys_command); });
  }
}

void CKeyList::ShowTreeMenu(QPoint pos) {
  if (tree_widget_ == nullptr) return;
  // The item under the pointer becomes the current one, as a click would make it.
  if (QTreeWidgetItem* under = tree_widget_->itemAt(pos)) tree_widget_->setCurrentItem(under);
  // Over empty space the current item stays as it was and the menu applies to it. Without a
  // current item, `command` is null.
  QTreeWidgetItem* item = tree_widget_->currentItem();
  const std::string* command = item != nullptr ? tree_.CommandFor(ItemId(*item)) : nullptr;
  QMenu menu(tree_widget_);
  FillTreeMenu(menu, command);
  // `pos` is relative to the viewport, not to the whole widget, so the viewport does the mapping.
  menu.exec(tree_widget_->viewport()->mapToGlobal(pos));
}

}  // namespace veltrop::ui
