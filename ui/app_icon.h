// The application icon (icon resource 128, a 32x32 and a 16x16 picture) and the names the
// desktop knows the program by. Window thread only.
#ifndef VELTROP_UI_APP_ICON_H_
#define VELTROP_UI_APP_ICON_H_

#include <QIcon>

namespace veltrop::ui {

// A null icon only if the program's resources are missing.
QIcon LoadAppIcon();

// Gives the application its name ("veltrop"), its desktop entry's id (org.veltrop.veltrop, the
// name of the installed .desktop file and the AppStream id, by which the desktop matches the
// windows to the menu entry) and its icon, the default of every window.
// Call once the QApplication exists and before the first window is shown.
void SetApplicationIdentity();

}  // namespace veltrop::ui

#endif  // VELTROP_UI_APP_ICON_H_
