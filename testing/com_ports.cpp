#include "testing/com_ports.h"

#include <stdlib.h>

namespace veltrop::testkit {

void PointComPort(int n, const std::string& device) {
  const std::string variable = "VELTROP_COM" + std::to_string(n);
  ::setenv(variable.c_str(), device.c_str(), 1);
}

void PointAllComPortsNowhere() {
  for (int n = 1; n <= 4; ++n) PointComPort(n, "/nonexistent/veltrop-com" + std::to_string(n));
}

}  // namespace veltrop::testkit
