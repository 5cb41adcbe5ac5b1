/*
 * Opens a pseudo-terminal pair, marks both descriptors close-on-exec and the master non-blocking,
 * and fills the caller's struct only once every step has worked.
 */
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/pseudo_terminal.h"

namespace veltrop::tools {
namespace {

bool AddDescriptorFlag(int fd, int flag) {
  // F_SETFD replaces the whole set, so the present flags are read first and kept.
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, flags | flag) == 0;
}

bool AddStatusFlag(int fd, int flag) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | flag) == 0;
}

}  // namespace

bool OpenPseudoTerminal(PseudoTerminal* pty, bool raw, std::string* error) {
  termios settings{};
  cfmakeraw(&settings);
  // CLOCAL ignores modem control lines, and CREAD lets the slave receive.
  settings.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);

  int master = -1;
  int slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, raw ? &settings : nullptr, nullptr) != 0) {
    *error = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  if (!AddDescriptorFlag(master, FD_CLOEXEC) || !AddDescriptorFlag(slave, FD_CLOEXEC) ||
      !AddStatusFlag(master, O_NONBLOCK)) {
    *error = std::string("fcntl on the pseudo-terminal: ") + std::strerror(errno);
    // Closed only after the message is built, because close may overwrite errno.
    close(master);
    close(slave);
    return false;
  }
  pty->master = master;
  pty->slave = slave;
  pty->slave_path = name;
  return true;
}

}  // namespace veltrop::tools
