// The key frame reader: one non-blocking step per call, and the wait between steps.
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>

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
  if (force_bit_0x40) receive_buffer[0] |= 0x40;
  got_key = QueueKey(MakeKeyEvent(receive_buffer));
  return got_key;
}

namespace {

std::string ReceiverName(int32_t port) {
  return port != 0 ? "the receiver on COM" + std::to_string(port) : std::string("the receiver");
}

}  // namespace

bool CIrReceiver::QueueKey(const CKeyEvent& event) {
  if (static_cast<size_t>(KeyCount()) > kKeyQueueLimit) return false;
  key_queue_.Push(event);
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
  next_reopen_ = clock_->Now() + std::chrono::milliseconds(kReopenIntervalMs);
  if (port_news_) {
    port_news_(ReceiverName(port_found) +
               (lost_port_ != 0 ? " went away; it is used again when it comes back"
                                : " went away and cannot be told apart from another device: "
                                  "its keys are off until Veltrop starts again"));
  }
}

int32_t CIrReceiver::KeyCount() { return static_cast<int32_t>(key_queue_.Size()); }

void CIrReceiver::WaitForPort() {
  const bool reopening = !port_handle.is_open() && lost_port_ != 0;
  std::optional<WorkerClock::TimePoint> reopen_at;
  if (reopening) reopen_at = next_reopen_;
  const int lircd_retry_ms = lircd_ != nullptr ? lircd_->MsUntilRetry() : -1;
  const int lircd_fd = lircd_ != nullptr ? lircd_->fd() : -1;
  const std::array<int, 3> fds = {receiver_stop_event_.fd(), port_handle.fd(), lircd_fd};
  if (clock_->WaitForAny(fds, reopen_at, lircd_retry_ms) == 0) return;
  if (lircd_ != nullptr) lircd_->Service([this](const CKeyEvent& event) { QueueKey(event); });
  if (!reopening || clock_->Now() < next_reopen_) return;
  next_reopen_ = clock_->Now() + std::chrono::milliseconds(kReopenIntervalMs);
  if (TryPort(lost_port_, /*interruptible=*/true, lost_identity_)) {
    lost_port_ = 0;
    read_pending = false;
    status_text.clear();
    port_handle.Purge();
    if (port_news_) port_news_(ReceiverName(port_found) + " is back");
  }
}

}  // namespace veltrop
