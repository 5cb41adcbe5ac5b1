#include "ui/app_icon.h"

#include <QApplication>

#include "resources/image_paths.h"

namespace veltrop::ui {

QIcon LoadAppIcon() { return QIcon(QString::fromLatin1(resources::kAppIconPath)); }

void SetApplicationIdentity() {
  QApplication::setApplicationName(QStringLiteral("veltrop"));
  QGuiApplication::setDesktopFileName(QStringLiteral("veltrop"));
  QApplication::setWindowIcon(LoadAppIcon());
}

}  // namespace veltrop::ui
