#include "app/signal_watch.h"

#include <QApplication>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace veltrop {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};  // set once, before any handler is installed

void OnSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe (a storm of signals nobody reads) drops the byte: one is enough to end.
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

bool InstallHandlers() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
    installed = true;
  });
  return installed;
}

}  // namespace

const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

CSignalWatch::CSignalWatch(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  if (!InstallHandlers()) return;
  // What came while nothing watched is old news.
  unsigned char stale[64];
  while (::read(g_pipe[0], stale, sizeof stale) > 0) {
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    unsigned char got[64];
    for (ssize_t n; (n = ::read(g_pipe[0], got, sizeof got)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        if (on_signal_) on_signal_(got[i]);
      }
    }
  });
}

CSignalWatch::~CSignalWatch() = default;

void CloseWindowAndItsDialogs(QWidget& window) {
  // Bounded: a dialog that refuses to close must not hold the loop.
  for (int i = 0; i < 16; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == &window) break;
    modal->close();
  }
  window.close();
}

}  // namespace veltrop
