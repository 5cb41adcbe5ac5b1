/*
 * Points COM port names at devices by overwriting environment variables, so the latest call for a
 * port wins, and creates the file that passes for a port without line settings.
 */
#include "testing/com_ports.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace veltrop::testkit {

void PointComPort(int n, const std::string& device) {
  const std::string variable = "VELTROP_COM" + std::to_string(n);
  ::setenv(variable.c_str(), device.c_str(), 1);
}

void PointAllComPortsNowhere() {
  for (int n = 1; n <= 4; ++n) PointComPort(n, "/nonexistent/veltrop-com" + std::to_string(n));
}

NoTerminalDevice::NoTerminalDevice() {
  if (!dir_.ok()) return;
  const std::string path = dir_.File("device");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::close(fd);
  // Set last, so any failure above leaves it empty.
  path_ = path;
}

NoTerminalDevice::~NoTerminalDevice() = default;

}  // namespace veltrop::testkit
