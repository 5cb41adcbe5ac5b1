// The keys one can see and forget (--remember-keys): the "Keys..." dialog that lists every bound
// key with the command it runs, and "Forget key" in the command tree's context menu.
//
// CKeyList ties them to the window: it reads the bindings from the receiver, forgets through the
// function the application gives (which unbinds the key in the receiver and in the key file) and
// shows the outcome in the tree: a command left without a key is back to state image 1.
//
// Window thread only.
#ifndef VELTROP_UI_KEYS_DLG_H_
#define VELTROP_UI_KEYS_DLG_H_

#include <QDialog>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "ui/receiver_link.h"

class QMenu;
class QTableWidget;
class QTreeWidget;
class QLabel;

namespace veltrop::ui {

class CCommandTree;

// How a key reads in the list: an lircd key as its remote and button, a serial receiver's key
// (or an lircd key whose names are unknown) as its code.
QString KeyText(const ReceiverLink::BoundKey& key);
// How a command reads in the list: as the command tree names it ("Flash Off"), or the command
// itself when the tree has no item for it (a line edited into the key file).
QString CommandText(const std::string& command);

// The dialog: one row per bound key (key, command, a "Forget" button), and "Close".
class CKeysDlg : public QDialog {
  Q_OBJECT

 public:
  // `list` gives the bindings to show; `forget` forgets one key, by its code.
  CKeysDlg(std::function<std::vector<ReceiverLink::BoundKey>()> list,
           std::function<void(const std::string& code)> forget, QWidget* parent = nullptr);

  // Shows the bindings as `list` gives them now.
  void Reload();
  QTableWidget* table() const { return table_; }
  // The codes of the rows shown, in order.
  const std::vector<std::string>& codes() const { return codes_; }

 private:
  const std::function<std::vector<ReceiverLink::BoundKey>()> list_;
  const std::function<void(const std::string& code)> forget_;
  QTableWidget* table_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<std::string> codes_;
};

class CKeyList : public QObject {
  Q_OBJECT

 public:
  // Unbinds the key `code` wherever it is kept; returns whether it was bound.
  using ForgetFn = std::function<bool(const std::string& code)>;
  // Carries out a system command of the window (About, Close) chosen from the tree's menu.
  using SysCommandFn = std::function<void(int command)>;

  // `receiver` and `tree` must outlive this; `window` is the dialog's parent.
  CKeyList(ReceiverLink& receiver, CCommandTree& tree, ForgetFn forget, SysCommandFn sys_command,
           QWidget& window);

  // Adds "Keys..." to `menu` as the system command `command`.
  void AddMenuItem(QMenu& menu, int command);
  // Gives the tree control its context menu: "Forget key", then the items of `system_menu`.
  void AttachTo(QTreeWidget* tree, QMenu& system_menu);
  // Runs the dialog modally.
  void ShowDialog();
  // The dialog while it runs; nullptr otherwise. For tests.
  CKeysDlg* dialog() const { return dialog_; }

  // Forgets one key, and the tree shows its command without a key when none is left.
  void Forget(const std::string& code);
  // Forgets every key bound to `command` ("Forget key" in the tree). Returns how many were.
  int ForgetKeysOf(const std::string& command);
  // Whether some key is bound to `command`.
  bool HasKey(const std::string& command) const;
  // The tree's context menu at `pos` (tree viewport coordinates), run modally.
  void ShowTreeMenu(QPoint pos);
  // The menu ShowTreeMenu runs; for tests, which cannot answer a modal menu.
  void FillTreeMenu(QMenu& menu, const std::string* command);

 private:
  // Gives the items of the commands in `commands` that have no key left state image 1.
  void MarkUnbound(const std::vector<std::string>& commands);

  ReceiverLink& receiver_;
  CCommandTree& tree_;
  const ForgetFn forget_;
  const SysCommandFn sys_command_;
  QWidget& window_;
  QTreeWidget* tree_widget_ = nullptr;
  QMenu* system_menu_ = nullptr;
  CKeysDlg* dialog_ = nullptr;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_KEYS_DLG_H_
