#include "tools/start_line.h"

#include <QDir>
#include <QFileInfo>

namespace veltrop::tools {

QString CameraKindForStartLine(const QString& veltrop_program, const QString& camera_library_dir) {
  const QDir program_dir = QFileInfo(veltrop_program).absoluteDir();
  // The build tree: the simulated camera is the library beside the program, its default.
  if (QFileInfo::exists(program_dir.filePath(QStringLiteral("libolcamapi.so")))) return {};
  const QDir libraries(QDir::isAbsolutePath(camera_library_dir)
                           ? camera_library_dir
                           : program_dir.filePath(camera_library_dir));
  return QFileInfo::exists(libraries.filePath(QStringLiteral("libolcamapi_simulated.so")))
             ? QStringLiteral("simulated")
             : QString();
}

}  // namespace veltrop::tools
