// An in-memory line in place of the serial device, for the fuzz build: serial_port_fake.cpp
// stands in for serial_port_posix.cpp, so SerialPort's transfers run with no system call and
// with a clock that moves only when told. Every port reads from the one line; Open always fails
// (no device), Adopt takes the line over whatever the descriptor. One thread only.
#ifndef VELTROP_PLATFORM_SERIAL_PORT_FAKE_H_
#define VELTROP_PLATFORM_SERIAL_PORT_FAKE_H_

#include <cstddef>
#include <cstdint>

namespace veltrop::platform::fake_line {

// An empty line, not hung up, clock at 0.
void Reset();
// Bytes that the device sends; a port reads them in order.
void Feed(const uint8_t* bytes, size_t count);
// Bytes sent and not yet read or purged.
size_t Pending();
// The device goes away: once the pending bytes are read, reads give end of file.
void HangUp();
// Moves the port's clock on.
void AdvanceClock(int64_t ms);

}  // namespace veltrop::platform::fake_line

#endif  // VELTROP_PLATFORM_SERIAL_PORT_FAKE_H_
