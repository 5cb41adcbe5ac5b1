/*
 * Exercises pairing through its public calls, with a hand-driven clock so that the lock can be
 * tested without waiting. The tests cover single use of a code, the form of tokens, and when the
 * run of wrong codes grows, ends and locks.
 */
#include "web/pairing.h"

#include <gtest/gtest.h>

#include <set>

namespace veltrop::web {
namespace {

using Outcome = Pairing::Outcome;
using std::chrono::seconds;

// The function handed out captures this object's address, so the clock must outlive the Pairing
// and stay where it is; each test declares it first. Advancing `now` is seen at the next Pair
// call.
struct TestClock {
  std::chrono::steady_clock::time_point now{};
  Pairing::Clock Fn() {
    return [this] { return now; };
  }
};

// Picks a well-formed code that differs from the current one, so the tests cannot fail by chance
// when "000000" is drawn. The result holds only until the next NewCode.
std::string WrongCode(const Pairing& pairing) {
  return pairing.code() == "000000" ? "000001" : "000000";
}

TEST(PairingTest, CodeIsSixDigitsAndPairsOneBrowser) {
  TestClock clock;
  Pairing pairing(clock.Fn());
  ASSERT_EQ(pairing.code().size(), 6u);
  EXPECT_EQ(pairing.code().find_first_not_of("0123456789"), std::string::npos);

  const Pairing::Result first = pairing.Pair(pairing.code());
  ASSERT_EQ(first.outcome, Outcome::kPaired);
  EXPECT_TRUE(pairing.FindToken(first.token));
  EXPECT_EQ(pairing.Pair(pairing.code()).outcome, Outcome::kUsed);

  pairing.NewCode();
  const Pairing::Result second = pairing.Pair(pairing.code());
  ASSERT_EQ(second.outcome, Outcome::kPaired);
  EXPECT_NE(second.token, first.token);
  // Both stay valid and are told apart.
  EXPECT_NE(pairing.FindToken(first.token), pairing.FindToken(second.token));
  // Empty, shortened and lengthened tokens must all miss: only the exact text gives a stored
  // digest.
  EXPECT_FALSE(pairing.FindToken(""));
  EXPECT_FALSE(pairing.FindToken(first.token.substr(1)));
  EXPECT_FALSE(pairing.FindToken(first.token + "x"));
}

TEST(PairingTest, TokensCarryAtLeast128RandomBits) {
  TestClock clock;
  Pairing pairing(clock.Fn());
  std::set<std::string> tokens;
  for (int i = 0; i < 50; ++i) {
    // A code pairs once, so every round needs a new one; without it the second round would give
    // kUsed.
    pairing.NewCode();
    const Pairing::Result result = pairing.Pair(pairing.code());
    ASSERT_EQ(result.outcome, Outcome::kPaired);
    // base64url: 6 bits a character.
    EXPECT_GE(result.token.size() * 6, 128u) << result.token;
    EXPECT_EQ(result.token.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    tokens.insert(result.token);
  }
  // The set drops duplicates, so 50 entries mean that no token came twice.
  EXPECT_EQ(tokens.size(), 50u);
}

TEST(PairingTest, FiveWrongInARowLockForAMinute) {
  TestClock clock;
  Pairing pairing(clock.Fn());
  const std::string wrong = WrongCode(pairing);
  // Four wrong codes stay below the limit of five; the next one locks and already reports it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pairing.Pair(wrong).outcome, Outcome::kWrong) << i;
  EXPECT_EQ(pairing.Pair(wrong).outcome, Outcome::kLocked);
  // Every pairing for the minute, the right code too.
  clock.now += seconds(59);
  // One second is left of the 60. This refused try does not extend the lock, as the success a
  // second later shows.
  EXPECT_EQ(pairing.Pair(pairing.code()).outcome, Outcome::kLocked);
  clock.now += seconds(1);
  // The lock ends exactly at its deadline, because only times before it are refused.
  EXPECT_EQ(pairing.Pair(pairing.code()).outcome, Outcome::kPaired);
}

TEST(PairingTest, TheRightCodeEndsARunAndTheUsedCodeCountsAsNoWrongOne) {
  TestClock clock;
  Pairing pairing(clock.Fn());
  const std::string wrong = WrongCode(pairing);
  // Brings the count to four, so that without the reset by the right code the next wrong one would
  // lock.
  for (int i = 0; i < 4; ++i) pairing.Pair(wrong);
  ASSERT_EQ(pairing.Pair(pairing.code()).outcome, Outcome::kPaired);
  // A new run starts: four more wrong ones are still only wrong.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pairing.Pair(wrong).outcome, Outcome::kWrong) << i;
  // The used code, however often, does not make the fifth.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pairing.Pair(pairing.code()).outcome, Outcome::kUsed);
  // The count stood at four before the used codes and still does, so this is the fifth.
  EXPECT_EQ(pairing.Pair(wrong).outcome, Outcome::kLocked);
}

// Checks results only, including the empty and unequal lengths; the time taken is not measured.
TEST(PairingTest, ComparesInConstantTimeShape) {
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
  EXPECT_TRUE(ConstantTimeEquals("", ""));
}

}  // namespace
}  // namespace veltrop::web
