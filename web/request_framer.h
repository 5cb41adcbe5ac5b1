// RequestFramer: reads the byte stream of one HTTP/1.1 connection ahead of the server, head by
// head, so that a request too big to take is refused before any of its body is buffered.
//
// It keeps only the head being read (at most kMaxHeadBytes); a body is counted past, never kept.
// Each complete head is judged: a malformed one, one whose body is over kMaxBodyBytes or has no
// length the framer can count (chunked), and one the policy refuses (wrong Host, foreign Origin)
// end the stream with that status. A head that upgrades the connection (a WebSocket) ends the
// framer's part: what follows is no longer HTTP.
//
// Plain data and a policy callback: one thread at a time.
#ifndef VELTROP_WEB_REQUEST_FRAMER_H_
#define VELTROP_WEB_REQUEST_FRAMER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrop::web {

inline constexpr size_t kMaxHeadBytes = 8 * 1024;
inline constexpr uint64_t kMaxBodyBytes = 64 * 1024;

struct RequestHead {
  std::string method;
  std::string target;  // as sent: "/api/state"
  // Names in lower case, values without surrounding blanks, in the order sent.
  std::vector<std::pair<std::string, std::string>> headers;

  // The one value of `name` (lower case); nullopt when absent. A header sent twice reads as
  // its first value; Count tells how often it came.
  std::optional<std::string> Header(std::string_view name) const;
  size_t Count(std::string_view name) const;
  // The path without a query.
  std::string Path() const;
  bool IsWebSocketUpgrade() const;
};

// Reads one head from `text` (the bytes up to and without the blank line); nullopt when it is
// not a well-formed HTTP/1.x request head.
std::optional<RequestHead> ParseRequestHead(std::string_view text);

class RequestFramer {
 public:
  // Judges a complete, well-formed head: 0 lets it through, anything else is the status that
  // refuses it.
  using Policy = std::function<int(const RequestHead&)>;

  explicit RequestFramer(Policy policy) : policy_(std::move(policy)) {}

  enum class State {
    kReading,   // HTTP: all bytes so far may go to the server
    kUpgraded,  // a head let through asked for an upgrade: the rest is not ours to read
    kRefused,   // refused with status(): nothing more may go to the server
  };

  // Takes the next bytes of the stream; returns the state after them. Once not kReading,
  // further bytes change nothing.
  State Feed(std::string_view bytes);
  State state() const { return state_; }
  int status() const { return status_; }
  // How many heads have been let through.
  int heads() const { return heads_; }

 private:
  State Refuse(int status);
  // The head in head_ is complete: judges it and moves on to its body.
  State JudgeHead();

  Policy policy_;
  State state_ = State::kReading;
  int status_ = 0;
  int heads_ = 0;
  std::string head_;        // the head being read, with what follows it in the same bytes
  uint64_t body_left_ = 0;  // bytes of the current body still to pass
};

}  // namespace veltrop::web

#endif  // VELTROP_WEB_REQUEST_FRAMER_H_
