// SerialPort's transfers: started once, then advanced and asked for their outcome. The system
// calls they make are in serial_line.h.
#include <poll.h>

#include <cerrno>
#include <utility>

#include "platform/serial_line.h"
#include "platform/serial_port.h"

namespace veltrop::platform {

// No list of transfers is kept: the record still holds the old number, and GetResult notices the
// mismatch. A transfer started at generation 1 fails with ECANCELED once this makes it 2, unless
// it had already completed or failed.
void SerialPort::Cancel() { ++generation_; }

int64_t SerialPort::NowMs() const { return clock_ ? clock_() : line::NowMs(); }

void SerialPort::SetClockForTesting(std::function<int64_t()> now_ms) { clock_ = std::move(now_ms); }

int64_t SerialPort::MsSinceProgress(const SerialTransfer& transfer) const {
  return NowMs() - transfer.last_progress_ms_;
}

// Resets the record, so one can be reused, then makes a first attempt at once; a transfer may
// therefore complete without ever being reported as pending. Size 0 completes with no system call,
// but on a closed port it still fails with EBADF.
TransferStart SerialPort::Start(SerialTransfer* transfer, uint8_t* data, uint32_t size,
                                bool is_read) {
  using State = SerialTransfer::State;
  *transfer = SerialTransfer();
  transfer->is_read_ = is_read;
  transfer->data_ = data;
  transfer->wanted_ = size;
  transfer->generation_ = generation_;
  transfer->last_progress_ms_ = NowMs();
  if (fd_ < 0) {
    transfer->state_ = State::kFailed;
    transfer->error_ = EBADF;
    return TransferStart::kFailed;
  }
  // Must precede Advance, which leaves the state alone when the port would block. A record left
  // kIdle would be reported as pending here and then fail with EINVAL in GetResult.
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

// Returning with the state unchanged means "try again later". With 10 bytes wanted and 4 read
// before EAGAIN, done_ stays 4 and the next call asks for 6 at data_ + 4. The generation is not
// checked here, so callers do that first.
void SerialPort::Advance(SerialTransfer* transfer) {
  while (transfer->done_ < transfer->wanted_) {
    uint8_t* at = transfer->data_ + transfer->done_;
    const size_t left = transfer->wanted_ - transfer->done_;
    const ssize_t n = transfer->is_read_ ? line::Read(fd_, at, left) : line::Write(fd_, at, left);
    if (n > 0) {
      transfer->done_ += static_cast<uint32_t>(n);
      transfer->last_progress_ms_ = NowMs();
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
  // Checked before any Advance, because the caller may free the buffer once the transfer is
  // abandoned. Finished transfers skip this and keep their outcome.
  if (transfer->state_ == State::kPending && (transfer->generation_ != generation_ || fd_ < 0)) {
    transfer->state_ = State::kFailed;
    transfer->error_ = ECANCELED;
  }
  // Failures below only set the state and go round again, so the switch is what reports them.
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
    const int revents = line::WaitReady(fd_, transfer->is_read_);
    if (revents < 0 && errno == EINTR) continue;
    if (revents < 0) {
      transfer->state_ = State::kFailed;
      transfer->error_ = errno;
      continue;
    }
    // poll keeps reporting a hang-up at once, so looping on it would spin. If 8 bytes are wanted
    // and only 5 had arrived, the transfer ends with EIO; had all 8 been waiting, it completes.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      Advance(transfer);  // take what arrived before the hang-up
      if (transfer->state_ == State::kPending) {
        transfer->state_ = State::kFailed;
        transfer->error_ = EIO;
      }
    }
  }
}

}  // namespace veltrop::platform
