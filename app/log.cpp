#include "app/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/log_limiter.h"
#include "platform/mutex.h"

namespace veltrop {

// Warnings and worse only, unless asked for.
Q_LOGGING_CATEGORY(logReceiver, "veltrop.receiver", QtWarningMsg)
Q_LOGGING_CATEGORY(logCommand, "veltrop.command", QtWarningMsg)
Q_LOGGING_CATEGORY(logDownload, "veltrop.download", QtWarningMsg)
Q_LOGGING_CATEGORY(logKeys, "veltrop.keys", QtWarningMsg)
Q_LOGGING_CATEGORY(logGphoto, "veltrop.gphoto", QtWarningMsg)

namespace {

// Never destroyed: a thread may still log while the program's statics go.
struct LimitedLog {
  platform::Mutex mu;
  LogLimiter limiter GUARDED_BY(mu);
  LogClockFn clock GUARDED_BY(mu);
};
LimitedLog& Log() {
  static LimitedLog* const log = new LimitedLog;
  return *log;
}

void WriteLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

void LimitedHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const std::string line = qFormatLogMessage(type, context, message).toLocal8Bit().toStdString();
  LimitedLog& log = Log();
  platform::MutexLock lock(log.mu);
  const LogLimiter::Clock::time_point now = log.clock ? log.clock() : LogLimiter::Clock::now();
  WriteLines(log.limiter.Admit(context.category != nullptr ? context.category : "", line, now));
}

void FlushHeldBack() {
  LimitedLog& log = Log();
  platform::MutexLock lock(log.mu);
  WriteLines(log.limiter.Flush());
}

}  // namespace

void SetLogClockForTesting(LogClockFn clock) {
  LimitedLog& log = Log();
  platform::MutexLock lock(log.mu);
  log.clock = std::move(clock);
}

void FlushLog() { FlushHeldBack(); }

void EnableVerboseLog() {
  // Repeated lines are rate-limited (log_limiter.h); what was held back is told at the end too.
  static const bool installed = [] {
    qInstallMessageHandler(LimitedHandler);
    std::atexit(FlushHeldBack);
    return true;
  }();
  (void)installed;
  QLoggingCategory::setFilterRules(QStringLiteral("veltrop.*.info=true"));
  // The category names the source of each line; QT_MESSAGE_PATTERN still overrides this.
  qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
}

void ForwardCameraLibraryLog() {
  if (logGphoto().isInfoEnabled()) ::setenv("VELTROP_GPHOTO_LOG", "1", 0);
}

}  // namespace veltrop
