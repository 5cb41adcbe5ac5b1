// The application icon (icon resource 128, a 32x32 and a 16x16 image). Window thread only.
#ifndef VELTROP_UI_APP_ICON_H_
#define VELTROP_UI_APP_ICON_H_

#include <QIcon>

namespace veltrop::ui {

// A null icon only if the program's resources are missing.
QIcon LoadAppIcon();

}  // namespace veltrop::ui

#endif  // VELTROP_UI_APP_ICON_H_
