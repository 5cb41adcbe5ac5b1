// Repeated log lines, rate-limited, so that a flood (a remote key held down, a noisy lircd
// socket) cannot fill the disk through --verbose. Lines "like" each other are those of one
// category whose texts are the same once their numbers are left out: of them at most
// kLinesPerSecond pass in any one second; the rest are counted, and once the second is over one
// line tells how many: "<category>: ... 4,812 more like this in the last second".
//
// Threads: one at a time (the log's handler holds its own lock around it).
#ifndef VELTROP_APP_LOG_LIMITER_H_
#define VELTROP_APP_LOG_LIMITER_H_

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class LogLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kLinesPerSecond = 20;
  // The most kinds of lines followed at once; lines of further kinds share one allowance.
  static constexpr size_t kKindsFollowed = 256;

  // What to write for `line` of `category` at `now`, in order: the counts of kinds whose second
  // has ended, then `line` itself unless its kind has used up its second's allowance.
  std::vector<std::string> Admit(std::string_view category, std::string_view line,
                                 Clock::time_point now);
  // The counts still untold, as at the end of the program.
  std::vector<std::string> Flush();

 private:
  struct Kind {
    std::string category;
    Clock::time_point second_began;
    int passed = 0;
    long long held_back = 0;
  };
  void TellEnded(Clock::time_point now, std::vector<std::string>* out);

  std::map<std::string, Kind, std::less<>> kinds_;
};

// The line that tells `count` lines of `category` held back: "... 4,812 more like this in the
// last second".
std::string HeldBackLine(std::string_view category, long long count);

}  // namespace veltrop

#endif  // VELTROP_APP_LOG_LIMITER_H_
