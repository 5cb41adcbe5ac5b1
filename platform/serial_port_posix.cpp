#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

}  // namespace

std::string SerialDevicePath(const std::string& name) {
  if (name.size() != 4 || name.compare(0, 3, "COM") != 0 || name[3] < '1' || name[3] > '4') {
    return "";
  }
  const std::string variable = "VELTROP_" + name;
  if (const char* device = std::getenv(variable.c_str()); device != nullptr && *device != '\0') {
    return device;
  }
  return std::string("/dev/ttyS") + static_cast<char>(name[3] - 1);
}

bool SetRaw8N1(LineSettings* settings, uint32_t baud) {
  speed_t speed;
  if (!BaudToSpeed(baud, &speed)) return false;
  termios& t = settings->record;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  // Frames are binary: nothing may translate, strip or swallow a byte (0x11 and 0x13 included).
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD;
  // No read time-out. With VMIN 0 a read of an empty port would give 0, which looks like a
  // hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return true;
}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& name) {
  Close();
  const std::string path = SerialDevicePath(name);
  if (path.empty()) return kErrorNoSuchDevice;
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return MapOpenError(errno);
  // TIOCEXCL alone lets two openers race and does not stop root; the lock does both.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return MapOpenError(error);
  }
  (void)::ioctl(fd, TIOCEXCL);  // fails only on a non-terminal, which the line settings then show
  fd_ = fd;
  return 0;
}

void SerialPort::Adopt(int fd) {
  Close();
  fd_ = fd;
}

void SerialPort::Close() {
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

void SerialPort::Cancel() { ++generation_; }

TransferStart SerialPort::Start(SerialTransfer* transfer, uint8_t* data, uint32_t size,
                                bool is_read) {
  using State = SerialTransfer::State;
  *transfer = SerialTransfer();
  transfer->is_read_ = is_read;
  transfer->data_ = data;
  transfer->wanted_ = size;
  transfer->generation_ = generation_;
  if (fd_ < 0) {
    transfer->state_ = State::kFailed;
    transfer->error_ = EBADF;
    return TransferStart::kFailed;
  }
  transfer->state_ = State::kPending;
  Advance(transfer);
  switch (transfer->state_) {
    case State::kCompleted:
      return TransferStart::kCompleted;
    case State::kFailed:
      return TransferStart::kFailed;
    default:
      return TransferStart::kPending;
  }
}

TransferStart SerialPort::StartRead(SerialTransfer* transfer, void* buffer, uint32_t size) {
  return Start(transfer, static_cast<uint8_t*>(buffer), size, true);
}

TransferStart SerialPort::StartWrite(SerialTransfer* transfer, const void* data, uint32_t size) {
  // A write only ever reads through the pointer.
  return Start(transfer, static_cast<uint8_t*>(const_cast<void*>(data)), size, false);
}

void SerialPort::Advance(SerialTransfer* transfer) {
  while (transfer->done_ < transfer->wanted_) {
    uint8_t* at = transfer->data_ + transfer->done_;
    const size_t left = transfer->wanted_ - transfer->done_;
    const ssize_t n = transfer->is_read_ ? ::read(fd_, at, left) : ::write(fd_, at, left);
    if (n > 0) {
      transfer->done_ += static_cast<uint32_t>(n);
      continue;
    }
    if (n == 0) {
      if (!transfer->is_read_) return;  // nothing taken this time; try again later
      transfer->state_ = SerialTransfer::State::kFailed;  // end of file: the line hung up
      transfer->error_ = EIO;
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    transfer->state_ = SerialTransfer::State::kFailed;
    transfer->error_ = errno;
    return;
  }
  transfer->state_ = SerialTransfer::State::kCompleted;
}

TransferResult SerialPort::GetResult(SerialTransfer* transfer, bool wait) {
  using State = SerialTransfer::State;
  if (transfer->state_ == State::kPending && (transfer->generation_ != generation_ || fd_ < 0)) {
    transfer->state_ = State::kFailed;
    transfer->error_ = ECANCELED;
  }
  for (;;) {
    switch (transfer->state_) {
      case State::kCompleted:
        return TransferResult::kCompleted;
      case State::kFailed:
        return TransferResult::kFailed;
      case State::kIdle:
        transfer->error_ = EINVAL;
        return TransferResult::kFailed;
      case State::kPending:
        break;
    }
    Advance(transfer);
    if (transfer->state_ != State::kPending) continue;
    if (!wait) return TransferResult::kNotCompleted;
    pollfd p{fd_, static_cast<short>(transfer->is_read_ ? POLLIN : POLLOUT), 0};
    const int ready = ::poll(&p, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      transfer->state_ = State::kFailed;
      transfer->error_ = errno;
      continue;
    }
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      Advance(transfer);  // take what arrived before the hang-up
      if (transfer->state_ == State::kPending) {
        transfer->state_ = State::kFailed;
        transfer->error_ = EIO;
      }
    }
  }
}

}  // namespace veltrop::platform
