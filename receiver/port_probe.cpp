// The receiver's port: the probe and its handshake, the lines, writes, taking over a prepared
// port, and the worker's start and stop signals.
#include "receiver/ir_receiver.h"

#include <chrono>

#include "platform/sleep.h"

namespace veltrop {

using platform::TransferResult;
using platform::TransferStart;

// An absent or silent port is no error here: the object still exists, with PortFound() at 0.
CIrReceiver::CIrReceiver(int32_t port) {
  Open(port);
  if (PortFound() != 0) port_handle.Purge();  // drops anything sent after the greeting's reply
}

// Setting the stop event does not wait for the worker, so its thread must be joined before the
// receiver is destroyed.
CIrReceiver::~CIrReceiver() {
  SignalStop();
  Close();
}

// Port 0 tries COM1 to COM4 in order and keeps the first that answers; 3 tries COM3 alone. A
// number outside 0 to 4, such as -1, opens nothing and returns 0.
int32_t CIrReceiver::Open(int32_t port) {
  port_found = 0;
  status_text.clear();
  if (port < 0 || port > 4) return 0;
  const int32_t first = port == 0 ? 1 : port;
  const int32_t last = port == 0 ? 4 : port;
  for (int32_t n = first; n <= last; ++n) {
    if (TryPort(n, /*interruptible=*/false)) {
      port_found = n;
      // Drops the text an earlier port left, as when COM1 does not exist but COM2 answers.
      status_text.clear();
      break;
    }
  }
  return port_found;
}

// On true the port stays open at 9600 baud, 8N1; on false it is closed again. Once the handshake
// has failed, the settings found on opening are put back first.
bool CIrReceiver::TryPort(int32_t n, bool interruptible, const std::string& identity) {
  const std::string name = "COM" + std::to_string(n);
  if (const int error = port_handle.Open(name, identity); error != 0) {
    last_error = error;
    if (error == platform::kErrorNoSuchDevice) status_text = kTextPortDoesNotExist;
    if (error == platform::kErrorAccessDenied) status_text = kTextAccessDenied;
    return false;
  }
  platform::LineSettings saved;
  if (!port_handle.GetLineSettings(&saved)) {
    port_handle.Close();
    return false;
  }
  platform::LineSettings wanted = saved;
  if (!platform::SetRaw8N1(&wanted, 9600) || !port_handle.SetLineSettings(wanted)) {
    port_handle.Close();
    status_text = kTextSetCommState;
    return false;
  }
  if (Handshake(interruptible)) return true;
  PowerOff();
  port_handle.SetLineSettings(saved);
  port_handle.Close();  // abandons the unanswered read
  return false;
}

// Restarts the receiver through DTR and RTS, then sends "IR" and looks for two bytes. The pauses
// add up to 604 ms and WriteByte adds 10 ms per letter, so a silent port takes about 624 ms.
bool CIrReceiver::Handshake(bool interruptible) {
  PowerOff();
  if (!Pause(250, interruptible)) return false;
  PowerOn();
  if (!Pause(250, interruptible)) return false;
  // Bytes that came in during the power cycle would otherwise count as the answer.
  port_handle.Purge();
  if (!Pause(2, interruptible)) return false;
  WriteByte('I');
  if (!Pause(2, interruptible)) return false;
  WriteByte('R');
  if (!Pause(100, interruptible)) return false;
  // Any two bytes that are already waiting count as the answer; they are not examined.
  std::array<uint8_t, 2> reply{};
  // A read that is still pending means no answer came within the 100 ms.
  if (port_handle.StartRead(&read_record, reply.data(), 2) != TransferStart::kCompleted) {
    return false;
  }
  bytes_transferred = read_record.bytes_transferred();
  return true;
}

bool CIrReceiver::Pause(uint32_t ms, bool interruptible) {
  if (!interruptible) {
    platform::SleepMs(ms);
    return true;
  }
  if (!receiver_stop_event_.WaitFor(std::chrono::milliseconds(ms))) return true;
  receiver_stop_event_.Set();  // leave it for the worker's own test
  return false;
}

void CIrReceiver::Close() {
  if (!port_handle.is_open()) return;
  PowerOff();
  port_handle.Close();
}

void CIrReceiver::PowerOn() {
  port_handle.SetDtr(true);
  port_handle.SetRts(true);
}

void CIrReceiver::PowerOff() {
  port_handle.SetDtr(false);
  port_handle.SetRts(false);
}

// A failure is only recorded, not returned: the handshake goes on and is decided by the reply
// alone.
void CIrReceiver::WriteByte(int32_t byte) {
  const uint8_t data = static_cast<uint8_t>(byte & 0xFF);
  switch (port_handle.StartWrite(&write_record, &data, 1)) {
    case TransferStart::kCompleted:
      break;
    case TransferStart::kPending:
      if (port_handle.GetResult(&write_record, true) == TransferResult::kFailed) {
        last_error = write_record.error();
        status_text = kTextWriteFailed;
      }
      break;
    case TransferStart::kFailed:
      status_text = kTextWriteFailed;
      port_handle.Cancel();
      break;
  }
  platform::SleepMs(10);
}

void CIrReceiver::UseLircd(const std::string& socket_path, LircdSource::Log log) {
  lircd_ = std::make_unique<LircdSource>(socket_path, std::move(log));
}

void CIrReceiver::AdoptPort(int fd) {
  port_handle.Adopt(fd);
  read_pending = false;
  lost_port_ = 0;
  lost_identity_.clear();
}

// Purging comes before the event, because the released worker may read at once and its first keys
// would be lost.
void CIrReceiver::StartReceiving() {
  port_handle.Purge();
  receiver_start_event_.Set();
}

void CIrReceiver::SignalStop() { receiver_stop_event_.Set(); }

// Only the start event is consumed, so a stop that ended the wait is still there for TakeStop.
void CIrReceiver::WaitForStart() {
  platform::WaitForAny({receiver_start_event_.fd(), receiver_stop_event_.fd()}, -1);
  receiver_start_event_.Test();
}

bool CIrReceiver::TakeStop() { return receiver_stop_event_.Test(); }

}  // namespace veltrop
