// Points the program's serial port names at test devices through VELTROP_COM1..VELTROP_COM4.
// These change the process environment: call them only while no other thread opens a port.
#ifndef VELTROP_TESTING_COM_PORTS_H_
#define VELTROP_TESTING_COM_PORTS_H_

#include <string>

namespace veltrop::testkit {

// "COMn" (n 1 to 4) is to open `device`.
void PointComPort(int n, const std::string& device);
// Every COM port names a device that does not exist, so that no test reaches a real port.
void PointAllComPortsNowhere();

}  // namespace veltrop::testkit

#endif  // VELTROP_TESTING_COM_PORTS_H_
