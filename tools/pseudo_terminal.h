// A pseudo-terminal that stands in for a serial port: a program opens the slave device as its
// port and the virtual remote plays the device behind it on the master.
#ifndef VELTROP_TOOLS_PSEUDO_TERMINAL_H_
#define VELTROP_TOOLS_PSEUDO_TERMINAL_H_

#include <string>

namespace veltrop::tools {

struct PseudoTerminal {
  int master = -1;         // non-blocking, close-on-exec
  int slave = -1;          // close-on-exec
  std::string slave_path;  // e.g. "/dev/pts/5"
};

// Opens a new pseudo-terminal; with `raw`, in raw mode at 9600 8N1, so that no byte is echoed,
// translated or held back for a line, otherwise with the system's default terminal settings. On
// success fills `*pty` and returns true; the caller owns both descriptors. On failure opens
// nothing, sets `*error` and returns false. Any thread.
bool OpenPseudoTerminal(PseudoTerminal* pty, bool raw, std::string* error);

}  // namespace veltrop::tools

#endif  // VELTROP_TOOLS_PSEUDO_TERMINAL_H_
