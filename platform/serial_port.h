// A serial port opened exclusively, with transfers that are started once and then asked for their
// result, so that a caller can poll a read without blocking.
//
// "COM1".."COM4" name /dev/ttyS0../dev/ttyS3, unless the environment variable VELTROP_COM<n>
// names another device (a USB adapter, a symlink, or a pseudo-terminal). A variable that is set
// but empty names no device: that port is missing.
//
// A SerialPort and the transfer records used with it belong to one thread at a time; the caller
// orders the calls (e.g. by handing the port over through an event). No operation blocks except
// GetResult(..., wait = true).
#ifndef VELTROP_PLATFORM_SERIAL_PORT_H_
#define VELTROP_PLATFORM_SERIAL_PORT_H_

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace veltrop::platform {

// The two open failures the receiver tells apart. Every other failure is reported as its errno.
inline constexpr int kErrorNoSuchDevice = 2;
inline constexpr int kErrorAccessDenied = 5;

// The device path that port `name` ("COM1".."COM4") stands for; "" for any other name, and for
// a port whose VELTROP_COM<n> is set but empty.
std::string SerialDevicePath(const std::string& name);

// Where the system keeps sysfs.
struct DeviceDirectories {
  std::string sysfs = "/sys";
  // For tests only: a pseudo-terminal is identified through `sysfs` like an adapter, so that a
  // simulated receiver in a fake sysfs can play one that is plugged back in.
  bool pseudo_terminals_for_testing = false;
};

// What recognises the device at `path` again once it has been unplugged and plugged back in,
// when its node may come back under another name or another device may take the old one: the
// vendor, product, serial number and interface of the USB serial device that the node at `path`
// belongs to, read from sysfs. `path` may be a link, such as udev's /dev/serial/by-id/ name;
// that name itself identifies nothing, as adapters without a serial number share one.
// "" when nothing does: a pseudo-terminal (whose number the next terminal takes over at once),
// a built-in port, a USB device without a serial number, or no character device at `path`.
// Touches no device. Any thread.
std::string DeviceIdentity(const std::string& path, const DeviceDirectories& dirs = {});
// For tests: the directories SerialPort::Open identifies devices with (the defaults above until
// set). Call only while no port is being opened.
void SetDeviceDirectoriesForTesting(const DeviceDirectories& dirs);

// A copy of a port's line settings.
struct LineSettings {
  termios record{};
};

// Changes `settings` to `baud` baud, 8 data bits, no parity, one stop bit, no parity check, no
// hardware flow control, no software flow control in either direction (IXON, IXOFF and IXANY
// clear), modem control lines ignored (CLOCAL: a receiver without a carrier line cannot hang
// the port up), receiver on, raw binary bytes in both directions, and no read time-out (a read
// waits for at least one byte). Everything else stays as it was. Returns false, leaving
// `settings` unchanged, for a baud rate the system does not offer.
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
  // Bytes moved so far by a transfer that is still under way (a read's partial input).
  uint32_t bytes_so_far() const { return state_ == State::kPending ? done_ : 0; }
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
  uint64_t generation_ = 0;       // the port's generation when the transfer started
  int64_t last_progress_ms_ = 0;  // the port's clock when the transfer started or last moved a byte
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
  // With a non-empty `identity`, only the device of that DeviceIdentity is opened: any other
  // device at the path gives kErrorNoSuchDevice, and is neither opened nor locked. The node
  // opened is the one whose identity was checked.
  int Open(const std::string& name, const std::string& identity = "");
  // The DeviceIdentity of the port's device, as it was when the port was opened; "" when closed,
  // adopted, or when the device has none.
  const std::string& identity() const { return identity_; }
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

  // Milliseconds since `transfer` last moved a byte, or since it started when it has moved none.
  // Moves nothing itself.
  int64_t MsSinceProgress(const SerialTransfer& transfer) const;
  // Replaces the port's clock (a steady clock in milliseconds) for a test, which then alone
  // decides how long a transfer has gone without progress; an empty function restores the
  // system's. Set before starting transfers: those started earlier keep the old clock's times.
  void SetClockForTesting(std::function<int64_t()> now_ms);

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
  int64_t NowMs() const;

  int fd_ = -1;
  std::string identity_;
  uint64_t generation_ = 1;         // changes whenever started transfers are abandoned
  std::function<int64_t()> clock_;  // empty: the system's steady clock
};

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_SERIAL_PORT_H_
