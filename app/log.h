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
// Messages go to standard error as "<category>: <text>". Any thread may log. Once
// EnableVerboseLog has run, repeated lines are rate-limited (app/log_limiter.h).
#ifndef VELTROP_APP_LOG_H_
#define VELTROP_APP_LOG_H_

#include <QLoggingCategory>

#include <chrono>
#include <functional>

namespace veltrop {

Q_DECLARE_LOGGING_CATEGORY(logReceiver)
Q_DECLARE_LOGGING_CATEGORY(logCommand)
Q_DECLARE_LOGGING_CATEGORY(logDownload)
Q_DECLARE_LOGGING_CATEGORY(logKeys)
Q_DECLARE_LOGGING_CATEGORY(logGphoto)

// Turns on the informational messages of every category above, and the rate limit of repeated
// lines. Start-up thread.
void EnableVerboseLog();
// Writes the counts of lines held back that are still untold (also done at exit). Any thread.
void FlushLog();
// For tests: the clock the rate limit runs on (empty: the steady clock).
using LogClockFn = std::function<std::chrono::steady_clock::time_point()>;
void SetLogClockForTesting(LogClockFn clock);

// When veltrop.gphoto's informational messages are on, asks the camera library for real cameras
// to write libgphoto2's messages to standard error as "veltrop.gphoto: <text>" (by setting
// VELTROP_GPHOTO_LOG). Call before any thread starts and before the camera connects.
void ForwardCameraLibraryLog();

}  // namespace veltrop

#endif  // VELTROP_APP_LOG_H_
