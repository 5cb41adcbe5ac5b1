/*
 * Splits a connection's bytes into request heads and bodies and decides, head by head, whether the
 * stream may go on. Feed gathers bytes in head_ until the blank line; JudgeHead has
 * ParseRequestHead take them apart, checks the body length and asks the policy. After that
 * body_left_ tells Feed how many bytes to pass before the next head begins. Refusal and upgrade
 * are final, since Feed's loop runs only while state_ is kReading.
 */
#include "web/request_framer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace veltrop::web {
namespace {

// std::tolower is undefined for negative values, hence the unsigned char.
std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A token character of RFC 9110 (method and header names).
bool IsTokenChar(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return IsTokenChar(c); });
}

// `word` must be in lower case, since only the list's items are lowered. "keep-alive, Upgrade"
// gives "keep-alive" and "upgrade", so "upgrade" is found but "up" is not.
bool HasWord(std::string_view list, std::string_view word) {
  // A comma-separated list, compared without case.
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (Lower(Trim(list.substr(start, end - start))) == word) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> RequestHead::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

size_t RequestHead::Count(std::string_view name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                           [name](const auto& h) { return h.first == name; }));
}

std::string RequestHead::Path() const { return target.substr(0, target.find('?')); }

bool RequestHead::IsWebSocketUpgrade() const {
  const auto upgrade = Header("upgrade");
  const auto connection = Header("connection");
  return upgrade && connection && HasWord(*upgrade, "websocket") && HasWord(*connection, "upgrade");
}

std::optional<RequestHead> ParseRequestHead(std::string_view text) {
  RequestHead head;
  // Without a line break line_end is npos: the whole text is then the request line, and the header
  // loop does not run.
  size_t line_end = text.find("\r\n");
  const std::string_view request_line = text.substr(0, line_end);
  const size_t first_space = request_line.find(' ');
  const size_t last_space = request_line.rfind(' ');
  // Two different spaces are needed. A third one falls inside the target and is refused below.
  if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
  head.method = std::string(request_line.substr(0, first_space));
  head.target = std::string(request_line.substr(first_space + 1, last_space - first_space - 1));
  const std::string_view version = request_line.substr(last_space + 1);
  if (!IsToken(head.method) || head.target.empty() || head.target.front() != '/' ||
      head.target.find(' ') != std::string::npos ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return std::nullopt;
  }
  while (line_end != std::string_view::npos) {
    const size_t start = line_end + 2;
    line_end = text.find("\r\n", start);
    const std::string_view line = text.substr(start, line_end - start);
    if (line.empty()) continue;  // the head's own end, when given with it
    const size_t colon = line.find(':');
    // No folded lines, no blank before the colon (RFC 9112 refuses both).
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return std::nullopt;
    const std::string_view value = Trim(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(),
                    [](unsigned char c) { return c < 0x20 && c != '\t'; })) {
      return std::nullopt;
    }
    head.headers.emplace_back(Lower(line.substr(0, colon)), std::string(value));
  }
  return head;
}

RequestFramer::State RequestFramer::Refuse(int status) {
  state_ = State::kRefused;
  status_ = status;
  head_.clear();
  return state_;
}

RequestFramer::State RequestFramer::Feed(std::string_view bytes) {
  while (state_ == State::kReading && !bytes.empty()) {
    if (body_left_ > 0) {
      const size_t skip = static_cast<size_t>(std::min<uint64_t>(body_left_, bytes.size()));
      body_left_ -= skip;
      bytes.remove_prefix(skip);
      continue;
    }
    // Only the bytes up to the head's end are kept; a head's end may straddle two feeds.
    const size_t kept = head_.size();
    // head_ holds 8196 bytes at most: the largest head and its four-byte end.
    const size_t take = std::min(bytes.size(), kMaxHeadBytes + 4 - std::min(kept, kMaxHeadBytes));
    head_.append(bytes.substr(0, take));
    // Three of the end's four bytes may have come before. With 100 bytes kept that close in
    // "\r\n\r" and "\n" arriving now, the search starts at 97 and finds the end there; `used` is
    // then 97 + 4 - 100 = 1.
    const size_t search_from = kept >= 3 ? kept - 3 : 0;
    const size_t end = head_.find("\r\n\r\n", search_from);
    if (end == std::string::npos) {
      if (head_.size() > kMaxHeadBytes) return Refuse(431);
      bytes.remove_prefix(take);
      continue;
    }
    if (end > kMaxHeadBytes) return Refuse(431);
    // What followed the head in these bytes goes back to the stream.
    const size_t used = end + 4 - kept;
    bytes.remove_prefix(used);
    head_.resize(end);
    JudgeHead();
    head_.clear();
  }
  return state_;
}

RequestFramer::State RequestFramer::JudgeHead() {
  const std::optional<RequestHead> head = ParseRequestHead(head_);
  if (!head) return Refuse(400);
  // A body whose length is not given up front cannot be capped before it is read.
  if (head->Header("transfer-encoding")) return Refuse(411);
  uint64_t length = 0;
  if (const auto value = head->Header("content-length")) {
    // A sign is no digit here, so "-1" is an invalid_argument, and "1x" stops at the x: both give
    // 400. A number too long for 64 bits is read to its last digit, so `end` matches and it goes
    // on to the 413 below.
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (head->Count("content-length") != 1 || value->empty() ||
        error == std::errc::invalid_argument || end != value->data() + value->size()) {
      return Refuse(400);
    }
    if (error == std::errc::result_out_of_range || length > kMaxBodyBytes) return Refuse(413);
  }
  // The policy sees only heads whose body length has passed, and a head it refuses is not counted.
  if (const int status = policy_(*head); status != 0) return Refuse(status);
  ++heads_;
  // body_left_ stays 0 and the new state ends Feed's loop, so bytes after the handshake are left
  // unread.
  if (head->IsWebSocketUpgrade()) {
    state_ = State::kUpgraded;
    return state_;
  }
  // 0 when no length was given: the next byte then starts a new head.
  body_left_ = length;
  return state_;
}

}  // namespace veltrop::web
