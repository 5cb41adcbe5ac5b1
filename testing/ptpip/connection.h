// One TCP connection of PTP/IP: whole packets in and out. Reads belong to the connection's
// own thread; writes may come from any thread (one at a time); Shutdown from any thread wakes a
// blocked read, which then fails.
#ifndef VELTROP_TESTING_PTPIP_CONNECTION_H_
#define VELTROP_TESTING_PTPIP_CONNECTION_H_

#include <cstdint>
#include <span>
#include <vector>

#include "platform/mutex.h"
#include "testing/ptpip/ptp.h"

namespace veltrop::ptpip {

class Connection {
 public:
  explicit Connection(int fd);  // takes the socket over; turns Nagle's delay off
  ~Connection();                // closes it
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The next packet; false at the end of the stream, on an error or a malformed length.
  bool Read(Packet* type, std::vector<uint8_t>* payload);
  // Sends one packet as one write; false once the connection is broken.
  bool Write(Packet type, std::span<const uint8_t> payload) EXCLUDES(write_mutex_);
  void Shutdown();

 private:
  // With PTPIP_CAMERA_TRACE set, one line on stderr per packet.
  void Trace(const char* what, uint32_t type, unsigned code) const;

  const int fd_;
  platform::Mutex write_mutex_;  // one packet at a time on the wire
};

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_CONNECTION_H_
