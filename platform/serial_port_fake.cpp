// SerialPort over the in-memory line of serial_port_fake.h, for the fuzz build.
#include "platform/serial_port_fake.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/serial_line.h"
#include "platform/serial_port.h"

namespace veltrop::platform {
namespace {

struct Line {
  std::deque<uint8_t> input;
  bool hung_up = false;
  int64_t now_ms = 0;
};

// Built on first use and shared by every port, so bytes, hang-up and clock carry over until
// Reset().
Line& TheLine() {
  static Line line;
  return line;
}

}  // namespace

namespace fake_line {

void Reset() { TheLine() = Line(); }

void Feed(const uint8_t* bytes, size_t count) {
  TheLine().input.insert(TheLine().input.end(), bytes, bytes + count);
}

size_t Pending() { return TheLine().input.size(); }

void HangUp() { TheLine().hung_up = true; }

void AdvanceClock(int64_t ms) { TheLine().now_ms += ms; }

}  // namespace fake_line

namespace line {

ssize_t Read(int /*fd*/, void* buffer, size_t size) {
  Line& line = TheLine();
  // Pending bytes go out before a hang-up shows: only an empty line gives 0 for end of file, or -1
  // with EAGAIN while the device is still there.
  if (line.input.empty()) {
    if (line.hung_up) return 0;
    errno = EAGAIN;
    return -1;
  }
  // With 3 bytes pending, a size of 6 returns 3, and a size of 2 returns 2 and leaves 1.
  const size_t n = std::min(size, line.input.size());
  std::copy_n(line.input.begin(), n, static_cast<uint8_t*>(buffer));
  line.input.erase(line.input.begin(), line.input.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<ssize_t>(n);
}

ssize_t Write(int /*fd*/, const void* /*data*/, size_t size) { return static_cast<ssize_t>(size); }

// Returns at once; POLLIN comes back even with nothing pending, so Read() can still give EAGAIN.
int WaitReady(int /*fd*/, bool /*for_reading*/) { return TheLine().hung_up ? POLLHUP : POLLIN; }

int64_t NowMs() { return TheLine().now_ms; }

}  // namespace line

std::string SerialDevicePath(const std::string& /*name*/) { return ""; }

std::string DeviceIdentity(const std::string& /*path*/, const DeviceDirectories& /*dirs*/) {
  return "";
}

bool SetRaw8N1(LineSettings* /*settings*/, uint32_t /*baud*/) { return true; }

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& /*name*/, const std::string& /*identity*/) {
  // Drops an adopted descriptor too, although the open then fails.
  Close();
  return kErrorNoSuchDevice;
}

void SerialPort::Adopt(int fd) {
  Close();
  fd_ = fd;
}

// Makes no system call, so a descriptor given to Adopt() is forgotten here, not closed.
void SerialPort::Close() {
  identity_.clear();
  fd_ = -1;
  ++generation_;
}

bool SerialPort::GetLineSettings(LineSettings* /*settings*/) const { return false; }

bool SerialPort::SetLineSettings(const LineSettings& /*settings*/) { return false; }

bool SerialPort::SetDtr(bool /*raised*/) { return false; }

bool SerialPort::SetRts(bool /*raised*/) { return false; }

void SerialPort::Purge() {
  // The input belongs to the shared line, so a port without a descriptor leaves it alone;
  // generation_ moves on regardless.
  if (fd_ >= 0) TheLine().input.clear();
  ++generation_;
}

}  // namespace veltrop::platform
