// The main window's keyboard: which keys may end it, and which open its menu and About.
//
// A stray key must not end a remote in the middle of a download, so no key press ends the
// window but an explicit one: "Exit" clicked or pressed with Space, Ctrl+Q, or the window's
// close. Return and Enter in a field do what the field does with them (nothing, in a read-only
// field) and never press "Exit"; Esc does nothing in the window. The Menu key and Shift+F10 open
// the window's menu (what a right-click on its background opens), F1 the About box.
//
// Window thread only. Built once the window's controls exist; lives as the window's child.
#ifndef VELTROP_UI_WINDOW_KEYS_H_
#define VELTROP_UI_WINDOW_KEYS_H_

#include <QObject>
#include <QPoint>

#include <functional>

class QDialog;
class QPushButton;

namespace veltrop::ui {

class CWindowKeys : public QObject {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> quit;               // Ctrl+Q: as "Exit" does
    std::function<void(QPoint global)> menu;  // Menu, Shift+F10: the menu at `global`
    std::function<void()> about;              // F1
  };

  // `exit` (may be null) stops being the window's default button: Return never presses it.
  CWindowKeys(QDialog& window, QPushButton* exit, Actions actions);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where a menu opened from the keyboard appears: over the control that has the focus.
  QPoint MenuPosition() const;

  QDialog& window_;
  const Actions actions_;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_WINDOW_KEYS_H_
