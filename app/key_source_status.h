// Why no receiver answered on a serial port, and whether any key source is connected: named in
// our own log lines (--verbose) and, with --show-progress, on the status line.
//
// PortProblem is a plain function of the receiver's diagnostics and what the port's path is;
// any thread. CKeySourceStatus is fed on the start-up thread (the serial port's outcome) and on
// the receiver worker (lircd's news), and tells the window through the window link, which queues.
#ifndef VELTROP_APP_KEY_SOURCE_STATUS_H_
#define VELTROP_APP_KEY_SOURCE_STATUS_H_

#include <atomic>
#include <string>

#include "receiver/ir_receiver.h"
#include "window_link/main_window_link.h"

namespace veltrop {

// "" when a receiver answered on COM`com_port`; otherwise why not, naming the port: "COM1 is not
// a serial port (/tmp/x is a regular file)", "COM1 is in use by another program", "COM1 may not
// be opened by this user", "COM1 (/dev/ttyS0) does not exist", "no receiver answers on COM1".
std::string PortProblem(const CIrReceiver& receiver, int com_port);
// Whether `problem` (from PortProblem) says the port names something that cannot serve, rather
// than that no receiver is there: such a problem is told even when lircd may give the keys.
bool PortMisconfigured(const std::string& problem);

class CKeySourceStatus {
 public:
  // `window` must outlive this; nothing is shown unless `to_window`.
  CKeySourceStatus(const MainWindowRef& window, bool to_window)
      : window_(window), to_window_(to_window) {}

  // The serial port's outcome at start ("" : a receiver answered), and whether lircd is asked
  // for too. Start-up thread, once the window link points at the window. Tells the window when
  // no key source can be connected.
  void Start(const std::string& port_problem, bool lircd);
  // A line lircd's key source logged (receiver worker): its connection coming or going is told
  // when it leaves the program with no key source, or brings one back.
  void OnLircdNews(const std::string& text);

 private:
  void Tell(const std::string& text) const;

  const MainWindowRef& window_;
  const bool to_window_;
  std::string port_problem_;          // written before the receiver worker starts
  bool serial_ = false;               // likewise
  std::atomic<int> lircd_state_{-1};  // -1 not yet known, 0 not connected, 1 connected
};

}  // namespace veltrop

#endif  // VELTROP_APP_KEY_SOURCE_STATUS_H_
