// Makes a dialog's controls from a dialog template (resources/dialog_templates.h).
//
// Dialog units become pixels through the dialog font: one horizontal unit is a quarter of the
// font's average character width, one vertical unit an eighth of its height. Every control's
// objectName is its resource id in decimal ("1010"; "-1" for controls without an id), which is
// how the window finds its controls again.
//
// Window thread only.
#ifndef VELTROP_UI_DIALOG_BUILDER_H_
#define VELTROP_UI_DIALOG_BUILDER_H_

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "resources/dialog_templates.h"

class QDialog;

namespace veltrop::ui {

struct DialogUnits {
  int base_x;  // average character width of the dialog font, pixels
  int base_y;  // character height of the dialog font, pixels

  static DialogUnits FromFont(const QFont& font);
  QRect ToPixels(const resources::DluRect& rect) const;
  QSize ToPixels(int width, int height) const;
};

// The dialog font of `t`; a family that is not installed falls back to a sans-serif face.
QFont DialogFont(const resources::DialogTemplate& t);

// Gives `dialog` the caption, font, fixed client size and window decoration of `t` and creates
// all its controls as children, in template order (so tab order and stacking follow the
// template). Drop-down boxes, number fields and disabled fields are created disabled. Returns
// the units used.
DialogUnits BuildDialog(QDialog& dialog, const resources::DialogTemplate& t);

// objectName of the control with resource id `id`.
inline QString ControlName(int id) { return QString::number(id); }

// The child of `dialog` built for resource id `id`, as a T, or nullptr.
template <typename T>
T* FindControl(const QWidget& dialog, int id) {
  return dialog.findChild<T*>(ControlName(id));
}

}  // namespace veltrop::ui

#endif  // VELTROP_UI_DIALOG_BUILDER_H_
