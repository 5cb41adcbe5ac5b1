// Which camera library the start line that veltrop-remote suggests must ask for, so that the line
// works on this machine as Veltrop is installed: in a build tree the simulated camera is the
// default library beside the program; an installed Veltrop drives a real camera by default and
// keeps the simulated one in its library folder, chosen with VELTROP_CAMERA=simulated.
//
// Reads only the file system; any thread.
#ifndef VELTROP_TOOLS_START_LINE_H_
#define VELTROP_TOOLS_START_LINE_H_

#include <QString>

namespace veltrop::tools {

// The VELTROP_CAMERA value for `veltrop_program` ("" for none): "simulated" when its default
// camera library is not the one beside it (an installed program) and the simulated camera is in
// `camera_library_dir` (relative paths count from the program's folder); "" otherwise.
QString CameraKindForStartLine(const QString& veltrop_program, const QString& camera_library_dir);

}  // namespace veltrop::tools

#endif  // VELTROP_TOOLS_START_LINE_H_
