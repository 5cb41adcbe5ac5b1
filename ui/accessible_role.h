// The role a plain widget shows to screen readers, where Qt's own would be a generic one (a
// frame that shows a picture, a line that tells the program's status).
//
// Window thread only.
#ifndef VELTROP_UI_ACCESSIBLE_ROLE_H_
#define VELTROP_UI_ACCESSIBLE_ROLE_H_

#include <QAccessible>

class QWidget;

namespace veltrop::ui {

// From now on `widget`'s accessible interface has `role`, with the widget's accessible name and
// description. For widgets whose class has no interface of its own (QWidget, QFrame); others keep
// theirs.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

}  // namespace veltrop::ui

#endif  // VELTROP_UI_ACCESSIBLE_ROLE_H_
