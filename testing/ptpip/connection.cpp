#include "testing/ptpip/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace veltrop::ptpip {
namespace {

constexpr uint32_t kMaxPacket = 64u << 20;  // more is a broken stream, not a real request

bool ReadAll(int fd, uint8_t* data, size_t n) {
  while (n > 0) {
    // Acknowledged at once, as a camera does: a delayed acknowledgement would hold the host's
    // next small packet (a data phase's end, which it sends without waiting for an answer) for
    // up to 40 ms behind its Nagle buffer. Linux clears the flag again, so it is set each read.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    const ssize_t got = ::recv(fd, data, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

Connection::Connection(int fd) : fd_(fd) {
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Connection::~Connection() { ::close(fd_); }

bool Connection::Read(Packet* type, std::vector<uint8_t>* payload) {
  uint8_t header[8];
  if (!ReadAll(fd_, header, sizeof header)) {
    Trace("end of stream", 0, 0);
    return false;
  }
  Reader in(header);
  const uint32_t length = in.U32();
  *type = static_cast<Packet>(in.U32());
  // Exactly 8 is valid and gives an empty payload, as in a probe response. The check must precede
  // the resize, where a smaller length would wrap around.
  if (length < 8 || length > kMaxPacket) return false;
  payload->resize(length - 8);
  const bool ok = ReadAll(fd_, payload->data(), payload->size());
  // In an operation request the code follows the four-byte data phase, hence bytes 4 and 5.
  Trace("in", static_cast<uint32_t>(*type),
        payload->size() >= 6 ? (*payload)[4] | (*payload)[5] << 8 : 0);
  return ok;
}

void Connection::Trace(const char* what, uint32_t type, unsigned code) const {
  static const bool on = std::getenv("PTPIP_CAMERA_TRACE") != nullptr;
  if (on)
    std::fprintf(stderr, "ptpip-camera: fd %d %s type %u code 0x%04X\n", fd_, what, type, code);
}

bool Connection::Write(Packet type, std::span<const uint8_t> payload) {
  Writer packet;
  packet.U32(static_cast<uint32_t>(payload.size() + 8)).U32(static_cast<uint32_t>(type));
  packet.Bytes(payload);
  const std::vector<uint8_t>& bytes = packet.bytes();
  Trace("out", static_cast<uint32_t>(type), payload.size() >= 2 ? payload[0] | payload[1] << 8 : 0);
  platform::MutexLock lock(write_mutex_);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void Connection::Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace veltrop::ptpip
