// Points the program's serial port names at test devices through VELTROP_COM1..VELTROP_COM4.
// These change the process environment: call them only while no other thread opens a port.
#ifndef VELTROP_TESTING_COM_PORTS_H_
#define VELTROP_TESTING_COM_PORTS_H_

#include <string>

#include "testing/temp_dir.h"

namespace veltrop::testkit {

// "COMn" (n 1 to 4) is to open `device`.
void PointComPort(int n, const std::string& device);
// Every COM port names a device that does not exist, so that no test reaches a real port.
void PointAllComPortsNowhere();

// A node that opens like a device but is no terminal, so it has no line settings: an empty file
// in a folder of its own under $TMPDIR (or /tmp), removed on destruction. Unlike /dev/null, no
// other test or process can hold its lock. path() is empty when the file could not be made.
class NoTerminalDevice {
 public:
  NoTerminalDevice();
  ~NoTerminalDevice();
  NoTerminalDevice(const NoTerminalDevice&) = delete;
  NoTerminalDevice& operator=(const NoTerminalDevice&) = delete;
  const std::string& path() const { return path_; }

 private:
  TempDir dir_{"veltrop-no-terminal"};
  std::string path_;
};

}  // namespace veltrop::testkit

#endif  // VELTROP_TESTING_COM_PORTS_H_
