/*
 * Decides which log lines pass and returns the text to write; the caller does the writing. Each
 * line is reduced to a kind, whose one-second window opens with its first line. A window that has
 * ended is noticed only when another line is admitted: its entry is erased, its count told, and
 * the next such line opens a fresh one. Flush tells the remaining counts without waiting.
 */
#include "app/log_limiter.h"

#include <cctype>

namespace veltrop {
namespace {

constexpr auto kSecond = std::chrono::seconds(1);
// KindOf puts a NUL into every key it makes and this one has none, so no real kind can collide
// with it.
constexpr char kOtherKinds[] = "\x01other";

// The kind of a line: its category and its text with every run of digits as one '#'.
std::string KindOf(std::string_view category, std::string_view line) {
  std::string kind(category);
  kind += '\0';
  bool in_number = false;
  for (const char c : line) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) kind += c;
    if (digit && !in_number) kind += '#';
    in_number = digit;
  }
  return kind;
}

// Inserts from the right, so positions further left stay valid: 1234567 becomes 1234,567 and then
// 1,234,567.
std::string WithThousands(long long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

}  // namespace

std::string HeldBackLine(std::string_view category, long long count) {
  return std::string(category) + ": ... " + WithThousands(count) +
         " more like this in the last second";
}

void LogLimiter::TellEnded(Clock::time_point now, std::vector<std::string>* out) {
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    Kind& kind = it->second;
    if (now - kind.second_began < kSecond) {
      ++it;
      continue;
    }
    if (kind.held_back > 0) out->push_back(HeldBackLine(kind.category, kind.held_back));
    it = kinds_.erase(it);
  }
}

std::vector<std::string> LogLimiter::Admit(std::string_view category, std::string_view line,
                                           Clock::time_point now) {
  std::vector<std::string> out;
  TellEnded(now, &out);
  std::string key = KindOf(category, line);
  // The map holds at most kKindsFollowed kinds plus this shared one, whose count is told under the
  // category that opened it.
  if (kinds_.size() >= kKindsFollowed && !kinds_.contains(key)) key = kOtherKinds;
  auto [it, added] = kinds_.try_emplace(key);
  Kind& kind = it->second;
  if (added) {
    kind.category = category;
    kind.second_began = now;
  }
  if (kind.passed < kLinesPerSecond) {
    ++kind.passed;
    out.emplace_back(line);
  } else {
    ++kind.held_back;
  }
  return out;
}

std::vector<std::string> LogLimiter::Flush() {
  std::vector<std::string> out;
  for (const auto& [key, kind] : kinds_) {
    if (kind.held_back > 0) out.push_back(HeldBackLine(kind.category, kind.held_back));
  }
  kinds_.clear();
  return out;
}

}  // namespace veltrop
