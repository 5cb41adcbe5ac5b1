/*
 * Turns lircd's byte stream into key events, over a non-blocking socket that is reopened when it
 * is lost. The owner calls Service repeatedly: it connects if an attempt is due, then reads chunks
 * and passes them to TakeBytes, which gathers lines for TakeLine to parse, name and hand to the
 * sink. A line may span several reads, so the partial line and the cutting flag outlive each call
 * and are reset on every connect and disconnect. MsUntilRetry tells the owner how long it may
 * sleep in between.
 */
#include "receiver/lircd_source.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/user.h"

namespace veltrop {
namespace {

using Clock = std::chrono::steady_clock;

// How much one Service reads at most, so that a flood of lines cannot hold the worker.
constexpr size_t kReadChunk = 4096;
constexpr int kChunksPerService = 16;

// Accepts 1 to `max_digits` digits, leading zeros included, and writes `*value` only on success.
// `max_digits` must not exceed 16, since each digit shifts in 4 bits and a 17th would push the
// first out of the 64.
bool ParseHex(std::string_view text, size_t max_digits, uint64_t* value) {
  if (text.empty() || text.size() > max_digits) return false;
  uint64_t result = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    result = result << 4 | static_cast<uint64_t>(digit);
  }
  *value = result;
  return true;
}

// The printable beginning of `text`, for a log line.
std::string Shown(std::string_view text) {
  std::string shown;
  // Bytes from 0x80 up become '?' whether char is signed or not: they are either negative or above
  // 0x7F.
  for (const char c : text.substr(0, 60)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (text.size() > 60) shown += "...";
  return shown;
}

}  // namespace

// On success the button and remote are views into `line`, so they last only as long as its bytes
// do; on failure `*parsed` is left untouched.
bool ParseLircdLine(std::string_view line, LircdLine* parsed) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // The last field has no blank after it, so the search gives npos and min turns that into the
    // end of the line.
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    if (fields.size() == 4) return false;  // something after the remote
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  if (fields.size() != 4) return false;
  uint64_t code = 0;
  uint64_t repeat = 0;
  // Eight hexadecimal digits are at most 32 bits, so the narrowing of `repeat` below loses
  // nothing.
  if (!ParseHex(fields[0], 16, &code) || !ParseHex(fields[1], 8, &repeat)) return false;
  parsed->code = code;
  parsed->repeat = static_cast<uint32_t>(repeat);
  parsed->button = fields[2];
  parsed->remote = fields[3];
  return true;
}

CKeyEvent LircdKeyEvent(std::string_view remote, std::string_view button) {
  uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a, 64 bits
  const auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  for (const char c : remote) mix(static_cast<unsigned char>(c));
  mix(0);
  for (const char c : button) mix(static_cast<unsigned char>(c));
  uint64_t value = hash & 0xFFFFFFFFFFFFULL;
  if ((value & 0xFFFF) == 0) value |= 1;  // never a serial receiver's "....0000"
  CKeyEvent event;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The lowest four bits are the last digit, so the text is filled from the back: two empty names
  // give BD4C8601B7DF, whose F is written first, at index 11.
  for (int i = kKeyCodeLength - 1; i >= 0; --i) {
    event.code[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  event.code[kKeyCodeLength] = '\0';
  return event;
}

LircdSource::LircdSource(std::string socket_path, Log log)
    : path_(std::move(socket_path)), log_(std::move(log)), next_attempt_(Clock::now()) {}

LircdSource::~LircdSource() {
  if (fd_ >= 0) ::close(fd_);
}

int LircdSource::MsUntilRetry() const {
  if (fd_ >= 0) return -1;
  // Rounded up, so that 0.3 ms left gives 1: rounding down would give 0 and wake the owner before
  // the attempt is due.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(next_attempt_ - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void LircdSource::Say(const std::string& text) const {
  if (log_) log_("lircd at " + path_ + ": " + text);
}

void LircdSource::TryConnect() {
  // Set before anything can fail, so that the early returns below wait their turn without setting
  // it themselves.
  next_attempt_ = Clock::now() + std::chrono::milliseconds(kLircdRetryMs);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, which leaves a zero byte of `address` to end the
  // copied name.
  if (path_.empty() || path_.size() >= sizeof address.sun_path) {
    if (!failure_told_) Say("the socket path is empty or too long; keys from lircd are off");
    failure_told_ = true;
    return;
  }
  std::memcpy(address.sun_path, path_.data(), path_.size());
  // Keys from the socket run commands: only lircd's (root's, as the system runs it) or one of
  // the user's own is trusted, as clients of system daemons do.
  struct stat before {};
  const bool found = ::stat(path_.c_str(), &before) == 0;
  // A missing path or one that is not a socket passes here, and connect then fails with the reason
  // to log.
  if (found && S_ISSOCK(before.st_mode) && before.st_uid != 0 && before.st_uid != ::geteuid()) {
    if (!failure_told_) {
      Say("the socket belongs to " + platform::UserName(before.st_uid) +
          ", neither to root nor to you, so anyone may be sending its keys; they are not taken. "
          "Trying again every " +
          std::to_string(kLircdRetryMs / 1000) + " s");
    }
    failure_told_ = true;
    return;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(fd);
    if (!failure_told_) {
      Say(std::string("cannot connect (") + std::strerror(error) + "); trying again every " +
          std::to_string(kLircdRetryMs / 1000) + " s");
    }
    failure_told_ = true;
    return;
  }
  // The socket connected to must be the one checked: the name may have changed meanwhile.
  struct stat after {};
  if (!found || ::stat(path_.c_str(), &after) != 0 || after.st_ino != before.st_ino ||
      after.st_dev != before.st_dev) {
    ::close(fd);
    next_attempt_ = Clock::now();  // at once, checked anew
    return;
  }
  fd_ = fd;
  // Lets the next run of failures be logged once again.
  failure_told_ = false;
  line_.clear();
  cutting_ = false;
  Say("connected; its key presses now count as remote keys");
}

void LircdSource::Disconnect(const std::string& why) {
  ::close(fd_);
  fd_ = -1;
  line_.clear();
  cutting_ = false;
  next_attempt_ = Clock::now() + std::chrono::milliseconds(kLircdRetryMs);
  Say(why + "; trying again every " + std::to_string(kLircdRetryMs / 1000) + " s");
  // The message above already announces the retries, so failed attempts stay quiet until a
  // connection succeeds.
  failure_told_ = true;
}

void LircdSource::Service(const KeySink& sink) {
  if (fd_ < 0) {
    if (MsUntilRetry() > 0) return;
    TryConnect();
    if (fd_ < 0) return;
  }
  char chunk[kReadChunk];
  // At most 16 reads of 4096 bytes, 65536 in all; what is left stays in the socket, which still
  // polls readable for the next call.
  for (int n = 0; n < kChunksPerService; ++n) {
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {
      Disconnect(got == 0 ? "lircd closed the connection"
                          : std::string("reading failed (") + std::strerror(errno) + ")");
      return;
    }
    TakeBytes(std::string_view(chunk, static_cast<size_t>(got)), sink);
  }
}

void LircdSource::TakeBytes(std::string_view bytes, const KeySink& sink) {
  for (const char c : bytes) {
    if (c == '\n') {
      if (cutting_) {
        Say("skipped a line longer than " + std::to_string(kLircdLineLimit) + " bytes");
      } else {
        TakeLine(line_, sink);
      }
      line_.clear();
      cutting_ = false;
    } else if (!cutting_) {
      // A line of exactly 512 bytes is still taken; the 513th byte before a newline starts the
      // cutting.
      if (line_.size() == kLircdLineLimit) {
        cutting_ = true;
        line_.clear();
      } else {
        line_ += c;
      }
    }
  }
}

void LircdSource::TakeLine(std::string_view line, const KeySink& sink) {
  LircdLine parsed;
  if (!ParseLircdLine(line, &parsed)) {
    // lircd's own broadcasts ("BEGIN", "SIGHUP", "END") are expected; say nothing of them.
    if (line != "BEGIN" && line != "SIGHUP" && line != "END" && !line.empty()) {
      Say("skipped a line that is not \"code repeat button remote\": " + Shown(line));
    }
    return;
  }
  if (parsed.repeat != 0) return;  // a held button: only its press counts
  const CKeyEvent event = LircdKeyEvent(parsed.remote, parsed.button);
  Say(Shown(parsed.button) + " of " + Shown(parsed.remote) + " is key " +
      std::string(event.Code()));
  // The names are stored before the sink runs, so it can already look them up with HeardName. They
  // are copied, as the parsed views point into the line buffer, which is cleared afterwards.
  std::string code(event.Code());
  if (!heard_.contains(code)) {
    // Only a code not yet held can empty the list: with 256 held, a new one clears them and is
    // then the sole entry.
    if (heard_.size() >= kLircdNamesHeld) heard_.clear();
    heard_.emplace(std::move(code),
                   LircdKeyName{std::string(parsed.remote), std::string(parsed.button)});
  }
  sink(event);
}

// The pointer is into the map, so it holds only until a later press empties the list; copy the
// names to keep them.
const LircdKeyName* LircdSource::HeardName(std::string_view code) const {
  const auto found = heard_.find(code);
  return found == heard_.end() ? nullptr : &found->second;
}

}  // namespace veltrop
