// A serial port opened exclusively, with transfers that are started once and then asked for their
// result, so that a caller can poll a read without blocking.
//
// "COM1".."COM4" name /dev/ttyS0../dev/ttyS3, unless the environment variable VELTROP_COM<n>
// names another device (a USB adapter, a symlink, or a pseudo-terminal).
//
// A SerialPort and the transfer records used with it belong to one thread at a time; the caller
// orders the calls (e.g. by handing the port over through an event). No operation blocks except
// GetResult(..., wait = true).
#ifndef VELTROP_PLATFORM_SERIAL_PORT_H_
#define VELTROP_PLATFORM_SERIAL_PORT_H_

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrop::platform {

// The two open failures the receiver tells apart. Every other failure is reported as its errno.
inline constexpr int kErrorNoSuchDevice = 2;
inline constexpr int kErrorAccessDenied = 5;

// The device path that port `name` ("COM1".."COM4") stands for; "" for any other name.
std::string SerialDevicePath(const std::string& name);

// A copy of a port's line settings.
struct LineSettings {
  termios record{};
};

// Changes `settings` to `baud` baud, 8 data bits, no parity, one stop bit, no parity check, no
// hardware or software flow control, receiver on, raw binary bytes in both directions, and no read
// time-out (a read waits for at least one byte). Everything else stays as it was. Returns false,
// leaving `settings` unchanged, for a baud rate the system does not offer.
bool SetRaw8N1(LineSettings* settings, uint32_t baud);

enum class TransferStart {
  kCompleted,  // all bytes moved at once
  kPending,    // started; ask GetResult for the outcome
  kFailed,     // not started; error() says why
};

enum class TransferResult {
  kCompleted,     // all bytes moved; bytes_transferred() tells how many
  kNotCompleted,  // still under way (only without waiting)
  kFailed,        // ended without completing; error() says why
};

// The state of one read or write. The caller's buffer must stay valid until the transfer has
// completed, failed, or been abandoned by Purge(), Cancel() or Close().
class SerialTransfer {
 public:
  // Bytes moved by the transfer once it has completed; 0 before.
  uint32_t bytes_transferred() const { return state_ == State::kCompleted ? done_ : 0; }
  // Why the transfer failed: ECANCELED when the port abandoned it (Purge, Cancel, Close), EIO when
  // the port hung up (device gone, read gave end of file), EBADF when no port is open, otherwise
  // the system's errno. 0 while none failed.
  int error() const { return error_; }

 private:
  friend class SerialPort;
  enum class State { kIdle, kPending, kCompleted, kFailed };

  State state_ = State::kIdle;
  bool is_read_ = true;
  uint8_t* data_ = nullptr;
  uint32_t wanted_ = 0;
  uint32_t done_ = 0;
  uint64_t generation_ = 0;  // the port's generation when the transfer started
  int error_ = 0;
};

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();  // closes
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens port `name` for reading and writing, non-blocking, not as the controlling terminal, and
  // locks it against every other opener (flock and TIOCEXCL). Returns 0 with the port open, or
  // with the port closed kErrorNoSuchDevice (no such name or device, or the device is gone),
  // kErrorAccessDenied (no permission, or held by someone else), or another errno. An open port is
  // closed first.
  int Open(const std::string& name);
  // Takes over descriptor `fd`, which must be open and non-blocking (a pipe or socket will do for
  // reading; the line operations then fail harmlessly). An open port is closed first.
  void Adopt(int fd);
  // Drops every started transfer and closes the port. Closing a closed port does nothing.
  void Close();

  bool is_open() const { return fd_ >= 0; }
  // Polls readable when input is waiting, and ready also when the port hung up or failed: for
  // WaitForAny from platform/event.h. -1 when closed.
  int fd() const { return fd_; }

  // Reads the line settings into `settings`; false (and `settings` unchanged) on failure.
  bool GetLineSettings(LineSettings* settings) const;
  // Applies `settings` at once; false on failure.
  bool SetLineSettings(const LineSettings& settings);

  // Raise or drop the DTR and RTS lines; false when the device has no such lines (for example a
  // pseudo-terminal).
  bool SetDtr(bool raised);
  bool SetRts(bool raised);

  // Discards both buffers and abandons every started transfer (those then fail with ECANCELED).
  void Purge();
  // Abandons every started transfer without touching the buffers.
  void Cancel();

  // Start moving `size` bytes through `transfer`. With no port open the start fails (EBADF). A
  // read completes only when all `size` bytes have arrived; partial input is kept in the record.
  TransferStart StartRead(SerialTransfer* transfer, void* buffer, uint32_t size);
  TransferStart StartWrite(SerialTransfer* transfer, const void* data, uint32_t size);

  // The outcome of a started transfer. Without waiting, moves what it can and answers
  // kNotCompleted while bytes are missing. With waiting, sleeps until the transfer completes or
  // fails; a port that hangs up ends it as kFailed, so this never waits on a dead port. A
  // completed or failed transfer keeps giving its outcome; one never started gives kFailed.
  TransferResult GetResult(SerialTransfer* transfer, bool wait);

 private:
  TransferStart Start(SerialTransfer* transfer, uint8_t* data, uint32_t size, bool is_read);
  // Moves as many bytes as the port takes or gives now.
  void Advance(SerialTransfer* transfer);

  int fd_ = -1;
  uint64_t generation_ = 1;  // changes whenever started transfers are abandoned
};

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_SERIAL_PORT_H_
