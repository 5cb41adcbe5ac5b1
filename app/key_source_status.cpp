#include "app/key_source_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/serial_port.h"

namespace veltrop {
namespace {

// What lies at `device` when it is no serial port; "" when it may be one.
std::string NotASerialPort(const std::string& device) {
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return {};
  if (S_ISREG(info.st_mode)) return device + " is a regular file";
  if (S_ISDIR(info.st_mode)) return device + " is a folder";
  if (S_ISFIFO(info.st_mode)) return device + " is a FIFO";
  if (S_ISSOCK(info.st_mode)) return device + " is a socket";
  if (!S_ISCHR(info.st_mode)) return device + " is no character device";
  // A character device that is no terminal (/dev/null): asked without changing its lines.
  const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  const bool terminal = ::isatty(fd) != 0;
  ::close(fd);
  return terminal ? std::string() : device + " is no terminal device";
}

}  // namespace

bool PortMisconfigured(const std::string& problem) {
  return problem.find(" is not a serial port") != std::string::npos ||
         problem.find(" is in use by another program") != std::string::npos ||
         problem.find(" may not be opened by this user") != std::string::npos;
}

std::string PortProblem(const CIrReceiver& receiver, int com_port) {
  if (receiver.PortFound() != 0) return {};
  const std::string name = "COM" + std::to_string(com_port);
  const std::string device = platform::SerialDevicePath(name);
  struct stat info {};
  if (device.empty() || ::stat(device.c_str(), &info) != 0) {
    return name + " (" + (device.empty() ? std::string("no device") : device) + ") does not exist";
  }
  if (const std::string what = NotASerialPort(device); !what.empty()) {
    return name + " is not a serial port (" + what + ")";
  }
  if (receiver.LastError() == platform::kErrorAccessDenied) {
    // Access denied is the answer both for a port this user may not open and for one that
    // another program holds.
    if (::access(device.c_str(), R_OK | W_OK) == 0) return name + " is in use by another program";
    return name + " may not be opened by this user";
  }
  return "no receiver answers on " + name;
}

void CKeySourceStatus::Start(const std::string& port_problem, bool lircd) {
  port_problem_ = port_problem;
  serial_ = port_problem.empty();
  if (!lircd) lircd_state_ = 0;
  if (!serial_ && !lircd) {
    Tell("No key source is connected: " + port_problem_ + ".");
  } else if (!serial_ && PortMisconfigured(port_problem_)) {
    // A port that names something else than a free serial port is told even when lircd may
    // give the keys; whether lircd does, its first attempt tells.
    Tell(port_problem_ + ".");
  }
}

void CKeySourceStatus::OnLircdNews(const std::string& text) {
  int now = -1;
  if (text.find(": connected;") != std::string::npos) {
    now = 1;
  } else if (text.find("trying again") != std::string::npos ||
             text.find("keys from lircd are off") != std::string::npos) {
    now = 0;
  }
  if (now < 0) return;
  const int was = lircd_state_.exchange(now);
  if (was == now || serial_) return;
  if (now == 1) {
    if (was == 0) Tell("A key source is connected again: lircd.");
    return;
  }
  Tell("No key source is connected: " + port_problem_ + ", and lircd is not connected.");
}

void CKeySourceStatus::Tell(const std::string& text) const {
  if (!to_window_) return;
  StatusReport report;
  report.kind = StatusReport::Kind::kResult;
  report.text = text;
  window_.ShowStatus(report);
}

}  // namespace veltrop
