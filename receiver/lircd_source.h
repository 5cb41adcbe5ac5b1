// Keys from lircd, the LIRC daemon, which turns the presses of any infrared receiver Linux
// supports into lines on a Unix socket: "<code> <repeat> <button> <remote>", e.g.
// "0000000000f40bf0 00 KEY_OK mceusb". Each press (repeat 0) becomes one key event; repeats
// (a held button) and every other line are skipped, so a held button gives one event.
//
// Key codes: 12 upper-case hexadecimal digits, as the serial receiver's, made from the remote's
// and the button's names (LircdKeyEvent). The same button of the same remote gives the same code
// in every run, whatever its code in lircd's configuration; the same button name on two remotes
// gives two codes.
//
// The socket's keys run commands, so only a socket owned by root (lircd as the system runs it)
// or by the user is connected to; one of another user's is refused, and said so.
//
// The socket path names the service, not a device, so reconnecting is safe: when lircd is not
// running, the socket is missing, or lircd closes the connection (it was restarted), the source
// tries again every kLircdRetryMs.
//
// Thread: one owner at a time (the start-up thread that makes it, then the receiver worker).
#ifndef VELTROP_RECEIVER_LIRCD_SOURCE_H_
#define VELTROP_RECEIVER_LIRCD_SOURCE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "receiver/key_event.h"

namespace veltrop {

// The socket Debian's lirc package serves.
inline constexpr char kDefaultLircdSocket[] = "/var/run/lirc/lircd";
// How long the source waits between two attempts to connect.
inline constexpr int kLircdRetryMs = 1000;
// The longest line taken; lircd's are far shorter. A longer one is cut here and skipped whole.
inline constexpr size_t kLircdLineLimit = 512;

// One line of lircd's socket protocol.
struct LircdLine {
  uint64_t code = 0;  // as lircd's configuration gives it; not used for the key code
  uint32_t repeat = 0;
  std::string_view button;
  std::string_view remote;
};

// Parses "<code> <repeat> <button> <remote>" (code and repeat in hexadecimal, fields separated by
// single spaces or tabs, nothing after the remote). False for anything else, e.g. lircd's
// "BEGIN"/"SIGHUP"/"END" broadcast.
bool ParseLircdLine(std::string_view line, LircdLine* parsed);

// The key code of `button` on `remote`: the FNV-1a 64-bit hash of the remote's name, one NUL
// byte and the button's name; its low 48 bits as 12 upper-case hexadecimal digits, except that
// when the last four digits would be "0000" the last one is "1" instead. A serial receiver's code
// always ends in "0000", so the two never meet.
CKeyEvent LircdKeyEvent(std::string_view remote, std::string_view button);

// The names an lircd key's code was made from, so that a person can tell which button it is.
struct LircdKeyName {
  std::string remote;
  std::string button;
  bool operator==(const LircdKeyName&) const = default;
};
using KeyNames = std::map<std::string, LircdKeyName>;  // key code -> its names

// How many buttons' names a source remembers; pressing more distinct ones starts the list anew
// (it only serves to name keys as they are learnt).
inline constexpr size_t kLircdNamesHeld = 256;

class LircdSource {
 public:
  // What happened, in one line, for --verbose. Called on the owner's thread.
  using Log = std::function<void(const std::string& text)>;
  using KeySink = std::function<void(const CKeyEvent& event)>;

  // Not connected yet: the first attempt is due at once. `log` may be empty.
  LircdSource(std::string socket_path, Log log);
  ~LircdSource();  // closes the connection
  LircdSource(const LircdSource&) = delete;
  LircdSource& operator=(const LircdSource&) = delete;

  const std::string& socket_path() const { return path_; }
  bool connected() const { return fd_ >= 0; }
  // While connected, the socket, which polls readable when lines (or the end of the connection)
  // arrive: for platform::WaitForAny. -1 otherwise.
  int fd() const { return fd_; }
  // While not connected, the milliseconds until the next attempt is due (0: now); -1 while
  // connected.
  int MsUntilRetry() const;

  // Does what is due, without waiting: connects when the next attempt is due; reads what the
  // socket holds and hands each press to `sink` in order. A connection that ends or fails is
  // closed (a partial line with it) and the next attempt is due kLircdRetryMs later. Never
  // blocks.
  void Service(const KeySink& sink);
  // Takes `bytes` as the next ones read from lircd: each line they complete is parsed and a
  // press handed to `sink`; the rest is kept for the next call. What Service does with what it
  // reads; for tests and fuzzing, connected or not.
  void TakeBytes(std::string_view bytes, const KeySink& sink);

  // The names of the button whose press gave `code`, when one did lately; nullptr otherwise.
  const LircdKeyName* HeardName(std::string_view code) const;

 private:
  void TryConnect();
  void Disconnect(const std::string& why);
  void TakeLine(std::string_view line, const KeySink& sink);
  void Say(const std::string& text) const;

  const std::string path_;
  const Log log_;
  int fd_ = -1;
  std::chrono::steady_clock::time_point next_attempt_;
  bool failure_told_ = false;  // the current run of failed attempts has been logged
  std::string line_;           // the line being gathered
  bool cutting_ = false;       // the line grew past kLircdLineLimit: skip to its end
  std::map<std::string, LircdKeyName, std::less<>> heard_;  // see HeardName
};

}  // namespace veltrop

#endif  // VELTROP_RECEIVER_LIRCD_SOURCE_H_
