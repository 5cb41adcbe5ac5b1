// The few system calls under SerialPort's transfers, apart from the transfer logic itself, so
// that the fuzz build can put an in-memory line in their place (serial_port_fake.cpp).
// Internal to platform/; the same thread rules as SerialPort.
#ifndef VELTROP_PLATFORM_SERIAL_LINE_H_
#define VELTROP_PLATFORM_SERIAL_LINE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace veltrop::platform::line {

// As ::read and ::write on descriptor `fd`: a count, 0 (a read at a hang-up), or -1 with errno.
ssize_t Read(int fd, void* buffer, size_t size);
ssize_t Write(int fd, const void* data, size_t size);
// Sleeps until `fd` is readable (or writable), hung up or failed; gives poll's revents, or -1
// with errno.
int WaitReady(int fd, bool for_reading);
// A steady clock in milliseconds.
int64_t NowMs();

}  // namespace veltrop::platform::line

#endif  // VELTROP_PLATFORM_SERIAL_LINE_H_
