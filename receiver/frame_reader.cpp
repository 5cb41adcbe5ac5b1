// The key frame reader: one non-blocking step per call, and the wait between steps.
#include <cerrno>

#include "receiver/ir_receiver.h"

namespace veltrop {

using platform::TransferResult;
using platform::TransferStart;

bool CIrReceiver::ReadStep() {
  if (read_pending && read_record.bytes_so_far() > 0 &&
      port_handle.MsSinceProgress(read_record) > kFrameGapMs) {
    port_handle.Cancel();  // the partial frame is noise; the next byte starts a frame
    read_pending = false;
  }
  if (!read_pending) {
    receive_buffer.fill(0);
    got_key = false;
    switch (port_handle.StartRead(&read_record, receive_buffer.data(), kFrameSize)) {
      case TransferStart::kPending:
        read_pending = true;
        break;
      case TransferStart::kCompleted:
        break;
      case TransferStart::kFailed:
        ReadFailed(read_record.error());
        return false;
    }
  }
  switch (port_handle.GetResult(&read_record, false)) {
    case TransferResult::kNotCompleted:
      return got_key;
    case TransferResult::kFailed:
      // A read that ended without its frame must not stay pending, or no read would ever start
      // again; the bytes it gathered are lost.
      read_pending = false;
      ReadFailed(read_record.error());
      return false;
    case TransferResult::kCompleted:
      break;
  }
  read_pending = false;
  bytes_transferred = read_record.bytes_transferred();
  if (bytes_transferred != kFrameSize) {
    port_handle.Purge();
    last_error = -1;
    status_text = kTextSizeMismatch;
    got_key = false;
    return false;
  }
  if (static_cast<size_t>(KeyCount()) > kKeyQueueLimit) return false;
  if (force_bit_0x40) receive_buffer[0] |= 0x40;
  const CKeyEvent event = MakeKeyEvent(receive_buffer);
  key_queue_.Push(event);
  got_key = true;
  return true;
}

void CIrReceiver::ReadFailed(int error) {
  // An abandoned read (a purge) and a start with no port open say nothing about the port.
  if (error == ECANCELED || error == EBADF || !port_handle.is_open()) return;
  // The port itself broke (an adapter pulled out, a hang-up). Its descriptor would stay ready
  // for ever, so let it go; WaitForPort reopens it when the same device can be recognised.
  lost_identity_ = port_handle.identity();
  Close();
  lost_port_ = lost_identity_.empty() ? 0 : port_found;
}

int32_t CIrReceiver::KeyCount() { return static_cast<int32_t>(key_queue_.Size()); }

void CIrReceiver::WaitForPort() {
  if (port_handle.is_open()) {
    platform::WaitForAny({receiver_stop_event_.fd(), port_handle.fd()}, -1);
    return;
  }
  if (lost_port_ == 0) {
    platform::WaitForAny({receiver_stop_event_.fd()}, -1);
    return;
  }
  if (platform::WaitForAny({receiver_stop_event_.fd()}, static_cast<int>(kReopenIntervalMs)) >= 0) {
    return;
  }
  if (TryPort(lost_port_, /*interruptible=*/true, lost_identity_)) {
    lost_port_ = 0;
    read_pending = false;
    status_text.clear();
    port_handle.Purge();
  }
}

}  // namespace veltrop
