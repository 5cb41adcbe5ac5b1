// The signals a desktop or a service manager ends a program with (SIGTERM at a logout or a stop,
// SIGINT from a terminal's Ctrl+C, SIGHUP when its terminal goes): each is turned into a call on
// the window thread, so that the program ends as when its window is closed, never in the middle
// of a picture. The handler only writes the signal's number into a pipe (a self-pipe: nothing
// else is safe in a handler); the window thread's event loop reads it.
//
// The handlers stay installed for the rest of the process once a watch has existed: a signal
// that comes while nothing watches (the program is already ending) changes nothing, and the
// signal is never raised again. Window thread.
#ifndef VELTROP_APP_SIGNAL_WATCH_H_
#define VELTROP_APP_SIGNAL_WATCH_H_

#include <QObject>
#include <QSocketNotifier>
#include <QWidget>

#include <functional>
#include <memory>

namespace veltrop {

class CSignalWatch {
 public:
  // Installs the handlers (the first watch of the process) and calls `on_signal` with the
  // signal's number on this thread for each one that arrives while the watch exists.
  explicit CSignalWatch(std::function<void(int signal)> on_signal);
  ~CSignalWatch();
  CSignalWatch(const CSignalWatch&) = delete;
  CSignalWatch& operator=(const CSignalWatch&) = delete;

  // Whether the handlers could be installed (a pipe was made).
  bool ok() const { return notifier_ != nullptr; }

 private:
  std::function<void(int)> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Closes `window` as its close box does, after closing the modal dialogs open over it (the
// waiting dialog, a message box), whose own loops would otherwise keep the program running.
void CloseWindowAndItsDialogs(QWidget& window);

// "SIGTERM" for SIGTERM, and so on for the signals the watch handles.
const char* SignalName(int signal);

}  // namespace veltrop

#endif  // VELTROP_APP_SIGNAL_WATCH_H_
