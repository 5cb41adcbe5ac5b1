/*
 * Merges the picture files into one icon and registers it with the program's names
 * application-wide.
 */
#include "ui/app_icon.h"

#include <QApplication>

#include "resources/image_paths.h"

namespace veltrop::ui {

QIcon LoadAppIcon() {
  QIcon icon;
  // Qt picks the best-fitting size from those added.
  for (const char* path : resources::kAppIconPaths) icon.addFile(QString::fromLatin1(path));
  return icon;
}

void SetApplicationIdentity() {
  QApplication::setApplicationName(QStringLiteral("veltrop"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.veltrop.veltrop"));
  QApplication::setWindowIcon(LoadAppIcon());
}

}  // namespace veltrop::ui
