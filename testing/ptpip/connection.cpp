#include "testing/ptpip/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace veltrop::ptpip {
namespace {

constexpr uint32_t kMaxPacket = 64u << 20;  // more is a broken stream, not a real request

bool ReadAll(int fd, uint8_t* data, size_t n) {
  while (n > 0) {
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
  if (!ReadAll(fd_, header, sizeof header)) return false;
  Reader in(header);
  const uint32_t length = in.U32();
  *type = static_cast<Packet>(in.U32());
  if (length < 8 || length > kMaxPacket) return false;
  payload->resize(length - 8);
  return ReadAll(fd_, payload->data(), payload->size());
}

bool Connection::Write(Packet type, std::span<const uint8_t> payload) {
  Writer packet;
  packet.U32(static_cast<uint32_t>(payload.size() + 8)).U32(static_cast<uint32_t>(type));
  packet.Bytes(payload);
  const std::vector<uint8_t>& bytes = packet.bytes();
  std::lock_guard lock(write_mutex_);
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
