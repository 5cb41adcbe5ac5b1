// Feeds the frame reader arbitrary bytes in arbitrary pieces through a pipe and checks every key
// event it makes and the size of its queue.
//
// Input: a sequence of [control byte][0 to 15 data bytes]. The control byte's low four bits are
// the number of data bytes written in one piece; bit 0x80 then takes events off the queue (all
// of them with bit 0x40, else one), as the worker would; high bits 0x70 first fill the queue up
// to its limit, so that short inputs reach it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "receiver/ir_receiver.h"

namespace {

using veltrop::CIrReceiver;
using veltrop::CKeyEvent;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void CheckEvent(const CKeyEvent& event) {
  for (int i = 0; i < veltrop::kKeyCodeLength; ++i) Require(IsUpperHex(event.code[i]));
  Require(event.code[veltrop::kKeyCodeLength] == '\0');
  Require(std::memcmp(event.code.data() + 8, "0000", 4) == 0);
  // Digits 6 and 7 are byte 0, whose bit 0x40 is always set.
  Require(std::strchr("4567CDEF", event.code[6]) != nullptr);
}

void CheckQueueSize(CIrReceiver& receiver) {
  Require(receiver.KeyCount() <= static_cast<int32_t>(veltrop::kKeyQueueLimit) + 1);
}

int Available(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  Require(::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0);  // also catches descriptors leaking
  CIrReceiver receiver(-1);                            // no probe
  receiver.AdoptPort(fds[0]);

  size_t written = 0;
  size_t events = 0;
  size_t at = 0;
  while (at < size) {
    const uint8_t control = data[at++];
    size_t piece = control & 0x0F;
    if (piece > size - at) piece = size - at;
    if (piece > 0 && ::write(fds[1], data + at, piece) != static_cast<ssize_t>(piece)) break;
    at += piece;
    written += piece;
    if ((control & 0xF0) == 0x70) {
      const CKeyEvent backlog = veltrop::MakeKeyEvent({0x40, 0, 0, 0, 0, 0, 0, 0});
      while (receiver.key_queue_for_testing().Size() < veltrop::kKeyQueueLimit) {
        receiver.key_queue_for_testing().Push(backlog);
        ++events;
        written += veltrop::kFrameSize;
      }
    }
    // Step until the pipe is empty; every step with input waiting consumes some of it.
    for (int steps = 0; steps < 64; ++steps) {
      const bool queued = receiver.ReadStep();
      CheckQueueSize(receiver);
      if (queued) {
        ++events;
        CheckEvent(receiver.key_queue_for_testing().Snapshot().back());
      }
      if (!queued && Available(fds[0]) == 0) break;
    }
    Require(Available(fds[0]) == 0);
    Require(events <= written / veltrop::kFrameSize);
    if ((control & 0x80) != 0 && receiver.KeyCount() != 0) {
      if ((control & 0x40) != 0) {
        receiver.Dispatch();  // nothing bound: empties the queue
        Require(receiver.KeyCount() == 0);
      } else {
        receiver.key_queue_for_testing().Pop();
      }
    }
  }
  // The plug is pulled: the read ends, nothing is queued, the port is let go.
  ::close(fds[1]);
  const int32_t before = receiver.KeyCount();
  Require(!receiver.ReadStep());
  Require(!receiver.read_pending);
  Require(receiver.KeyCount() == before);
  Require(!receiver.port_handle.is_open());
  return 0;
}
