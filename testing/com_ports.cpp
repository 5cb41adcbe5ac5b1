#include "testing/com_ports.h"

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
  const char* base = ::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                        "/veltrop-no-terminal-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  ::close(fd);
  path_ = pattern;
}

NoTerminalDevice::~NoTerminalDevice() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace veltrop::testkit
