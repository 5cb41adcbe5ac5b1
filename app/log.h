// The program's log, for --verbose: Qt logging categories that are silent unless turned on
// (by EnableVerboseLog, or by QT_LOGGING_RULES, e.g. "veltrop.*.info=true").
//
// veltrop.receiver  the receiver's port, status text and last error
// veltrop.command   each command the camera worker runs, and its result
// veltrop.download  each step of "FLUSH"
// veltrop.keys      loading and saving the remembered keys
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

// Turns on the informational messages of every category above. Start-up thread.
void EnableVerboseLog();

}  // namespace veltrop

#endif  // VELTROP_APP_LOG_H_
