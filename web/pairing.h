// Pairing: the six-digit code a browser pairs with, and the bearer tokens paired browsers hold.
//
// A code pairs one browser; a fresh one replaces it on request. Five wrong codes in a row lock
// pairing for a minute, the fifth included; the right code ends a run of wrong ones, and the
// code already used is told apart (it counts as no wrong one). A token is 256 random bits from
// the system's generator, handed out once and kept only as its SHA-256 digest in memory; every
// comparison (code and token) takes the same time whatever it matches.
//
// The server's thread only.
#ifndef VELTROP_WEB_PAIRING_H_
#define VELTROP_WEB_PAIRING_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop::web {

class Pairing {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kWrongCodesToLock = 5;
  static constexpr std::chrono::seconds kLockTime{60};

  // Draws the first code. `clock` is the lock's time (tests hand their own).
  explicit Pairing(Clock clock = std::chrono::steady_clock::now);

  // The code now on offer, six digits.
  const std::string& code() const { return code_; }
  // Whether the code has paired a browser.
  bool code_used() const { return code_used_; }
  // Draws a new code; the tokens already given stay valid.
  void NewCode();

  enum class Outcome { kPaired, kWrong, kUsed, kLocked };
  struct Result {
    Outcome outcome = Outcome::kWrong;
    std::string token;  // kPaired only
  };
  Result Pair(std::string_view code);

  // Which token `token` is (an index that stays the same for it), nullopt for none.
  std::optional<size_t> FindToken(std::string_view token) const;

 private:
  using Digest = std::array<uint8_t, 32>;
  static Digest DigestOf(std::string_view text);

  Clock clock_;
  std::string code_;
  bool code_used_ = false;
  int wrong_in_a_row_ = 0;
  std::optional<std::chrono::steady_clock::time_point> locked_until_;
  std::vector<Digest> tokens_;
};

// Equal in length and bytes, in a time that depends only on the lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace veltrop::web

#endif  // VELTROP_WEB_PAIRING_H_
