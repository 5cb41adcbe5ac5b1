// The program's log, for --verbose: Qt logging categories that are silent unless turned on
// (by EnableVerboseLog, or by QT_LOGGING_RULES, e.g. "veltrop.*.info=true").
//
// veltrop.receiver  the receiver's port, status text and last error
// veltrop.command   each command the camera worker runs, and its result
// veltrop.download  each step of "FLUSH"
// veltrop.keys      loading and saving the remembered keys
// veltrop.gphoto    libgphoto2's own messages (written by the camera library for real cameras,
//                   which has no Qt: ForwardCameraLibraryLog asks it for them)
//
// Messages go to standard error as "<category>: <text>". Any thread may log.
#ifndef VELTROP_APP_LOG_H_
#define VELTROP_APP_LOG_H_

#include <QLoggingCategory>

namespace veltrop {

Q_DECLARE_LOGGING_CATEGORY(logReceiver)
Q_DECLARE_LOGGING_CATEGORY(logCommand)
Q_DECLARE_LOGGING_CATEGORY(logDownload)
Q_DECLARE_LOGGING_CATEGORY(logKeys)
Q_DECLARE_LOGGING_CATEGORY(logGphoto)

// Turns on the informational messages of every category above. Start-up thread.
void EnableVerboseLog();

// When veltrop.gphoto's informational messages are on, asks the camera library for real cameras
// to write libgphoto2's messages to standard error as "veltrop.gphoto: <text>" (by setting
// VELTROP_GPHOTO_LOG). Call before any thread starts and before the camera connects.
void ForwardCameraLibraryLog();

}  // namespace veltrop

#endif  // VELTROP_APP_LOG_H_
