#include "app/log.h"

#include <cstdlib>

namespace veltrop {

// Warnings and worse only, unless asked for.
Q_LOGGING_CATEGORY(logReceiver, "veltrop.receiver", QtWarningMsg)
Q_LOGGING_CATEGORY(logCommand, "veltrop.command", QtWarningMsg)
Q_LOGGING_CATEGORY(logDownload, "veltrop.download", QtWarningMsg)
Q_LOGGING_CATEGORY(logKeys, "veltrop.keys", QtWarningMsg)
Q_LOGGING_CATEGORY(logGphoto, "veltrop.gphoto", QtWarningMsg)

void EnableVerboseLog() {
  QLoggingCategory::setFilterRules(QStringLiteral("veltrop.*.info=true"));
  // The category names the source of each line; QT_MESSAGE_PATTERN still overrides this.
  qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
}

void ForwardCameraLibraryLog() {
  if (logGphoto().isInfoEnabled()) ::setenv("VELTROP_GPHOTO_LOG", "1", 0);
}

}  // namespace veltrop
