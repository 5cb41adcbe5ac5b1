#include "ui/app_icon.h"

#include "resources/image_paths.h"

namespace veltrop::ui {

QIcon LoadAppIcon() { return QIcon(QString::fromLatin1(resources::kAppIconPath)); }

}  // namespace veltrop::ui
