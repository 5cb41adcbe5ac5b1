#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/serial_line.h"
#include "platform/serial_port.h"

namespace veltrop::platform {
namespace {

int MapOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    // A terminal whose other side is gone refuses to open with EIO. Kept as is it would read as
    // "access denied", since EIO happens to be 5.
    case EIO:
      return kErrorNoSuchDevice;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:  // flock: another opener holds the port
      return kErrorAccessDenied;
    default:
      return error;
  }
}

bool BaudToSpeed(uint32_t baud, speed_t* speed) {
  switch (baud) {
    case 1200:
      *speed = B1200;
      return true;
    case 2400:
      *speed = B2400;
      return true;
    case 4800:
      *speed = B4800;
      return true;
    case 9600:
      *speed = B9600;
      return true;
    case 19200:
      *speed = B19200;
      return true;
    case 38400:
      *speed = B38400;
      return true;
    case 57600:
      *speed = B57600;
      return true;
    case 115200:
      *speed = B115200;
      return true;
    default:
      return false;
  }
}

bool SetModemLine(int fd, int line, bool raised) {
  if (fd < 0) return false;
  int bits = line;
  return ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

// Pseudo-terminal slaves (Unix 98 and the old BSD kind) and their masters.
bool IsPseudoTerminal(dev_t device) {
  const unsigned int major_number = major(device);
  return (major_number >= 136 && major_number <= 143) || major_number == 2 || major_number == 3 ||
         (major_number == 5 && minor(device) == 2);
}

// The first line of a small sysfs attribute; "" when it cannot be read.
std::string ReadAttribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string value;
  std::getline(in, value);
  return value;
}

// Vendor, product, serial number and interface of the USB device above character device
// `device` in the sysfs tree at `sysfs`; "" when it is no USB device or has no serial number.
std::string UsbIdentity(dev_t device, const std::string& sysfs) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root = fs::weakly_canonical(sysfs, error);
  if (error) return "";
  const fs::path node =
      root / "dev" / "char" / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  fs::path dir = fs::canonical(node, error);
  if (error) return "";
  fs::path below;  // the directory under `dir` on the way to the node: the USB interface
  for (; dir.has_relative_path() && dir != root; below = dir, dir = dir.parent_path()) {
    if (!fs::exists(dir / "idVendor", error) || !fs::exists(dir / "idProduct", error)) continue;
    const std::string serial = ReadAttribute(dir / "serial");
    if (serial.empty()) return "";
    const std::string interface = below.empty() ? "" : ReadAttribute(below / "bInterfaceNumber");
    return "usb " + ReadAttribute(dir / "idVendor") + ":" + ReadAttribute(dir / "idProduct") +
           " serial " + serial + " interface " + interface;
  }
  return "";
}

std::string IdentityOf(const struct stat& node, const DeviceDirectories& dirs) {
  if (!S_ISCHR(node.st_mode)) return "";
  if (IsPseudoTerminal(node.st_rdev) && !dirs.pseudo_terminals_for_testing) return "";
  // A /dev/serial/by-id/ name alone proves nothing: adapters without a serial number share one.
  // Whatever the path, the device behind it is known by what sysfs says of it.
  return UsbIdentity(node.st_rdev, dirs.sysfs);
}

DeviceDirectories& OpenDirectories() {
  static DeviceDirectories dirs;
  return dirs;
}

}  // namespace

namespace line {

ssize_t Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

ssize_t Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

int WaitReady(int fd, bool for_reading) {
  pollfd p{fd, static_cast<short>(for_reading ? POLLIN : POLLOUT), 0};
  const int ready = ::poll(&p, 1, -1);
  return ready < 0 ? -1 : p.revents;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace line

std::string DeviceIdentity(const std::string& path, const DeviceDirectories& dirs) {
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0) return "";
  return IdentityOf(node, dirs);
}

void SetDeviceDirectoriesForTesting(const DeviceDirectories& dirs) { OpenDirectories() = dirs; }

std::string SerialDevicePath(const std::string& name) {
  if (name.size() != 4 || name.compare(0, 3, "COM") != 0 || name[3] < '1' || name[3] > '4') {
    return "";
  }
  const std::string variable = "VELTROP_" + name;
  if (const char* device = std::getenv(variable.c_str()); device != nullptr) return device;
  return std::string("/dev/ttyS") + static_cast<char>(name[3] - 1);
}

bool SetRaw8N1(LineSettings* settings, uint32_t baud) {
  speed_t speed;
  if (!BaudToSpeed(baud, &speed)) return false;
  termios& t = settings->record;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  // Frames are binary: nothing may translate, strip or swallow a byte (0x11 and 0x13 included).
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  // No read time-out. With VMIN 0 a read of an empty port would give 0, which looks like a
  // hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return true;
}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& name, const std::string& identity) {
  Close();
  const std::string path = SerialDevicePath(name);
  if (path.empty()) return kErrorNoSuchDevice;
  struct stat checked {};
  if (!identity.empty() &&
      (::stat(path.c_str(), &checked) != 0 || IdentityOf(checked, OpenDirectories()) != identity)) {
    return kErrorNoSuchDevice;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return MapOpenError(errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || (!identity.empty() && opened.st_rdev != checked.st_rdev)) {
    ::close(fd);  // the node changed between the check and the open
    return kErrorNoSuchDevice;
  }
  // TIOCEXCL alone lets two openers race and does not stop root; the lock does both.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return MapOpenError(error);
  }
  (void)::ioctl(fd, TIOCEXCL);  // fails only on a non-terminal, which the line settings then show
  fd_ = fd;
  identity_ = IdentityOf(opened, OpenDirectories());
  return 0;
}

void SerialPort::Adopt(int fd) {
  Close();
  fd_ = fd;
}

void SerialPort::Close() {
  identity_.clear();
  if (fd_ >= 0) {
    // The exclusive flag outlives this descriptor when someone else keeps the device open.
    (void)::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
  ++generation_;
}

bool SerialPort::GetLineSettings(LineSettings* settings) const {
  termios t;
  if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
  settings->record = t;
  return true;
}

bool SerialPort::SetLineSettings(const LineSettings& settings) {
  return fd_ >= 0 && ::tcsetattr(fd_, TCSANOW, &settings.record) == 0;
}

bool SerialPort::SetDtr(bool raised) { return SetModemLine(fd_, TIOCM_DTR, raised); }

bool SerialPort::SetRts(bool raised) { return SetModemLine(fd_, TIOCM_RTS, raised); }

void SerialPort::Purge() {
  if (fd_ >= 0) (void)::tcflush(fd_, TCIOFLUSH);
  ++generation_;
}

}  // namespace veltrop::platform
