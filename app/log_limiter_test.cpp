/*
 * Checks the limiter alone, with times passed in by hand, and then through Qt's logging with
 * standard error sent to a file. The limiter takes the time as an argument and the log's clock can
 * be replaced, so a second passes without any test sleeping.
 */
#include "app/log_limiter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLoggingCategory>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/log.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

using Clock = LogLimiter::Clock;
using std::chrono::milliseconds;

// Feeds `count` lines made by `make` within one second, then one more line after it; what is
// written.
template <typename Make>
std::vector<std::string> Flood(int count, Make make) {
  LogLimiter limiter;
  const Clock::time_point start{};
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    // The remainder keeps each time below 900 ms, so no window ends during the flood; the line at
    // 1500 ms then finds them all ended.
    for (std::string& line :
         limiter.Admit("veltrop.command", make(i), start + milliseconds(i % 900)))
      out.push_back(std::move(line));
  }
  for (std::string& line : limiter.Admit("veltrop.command", "after", start + milliseconds(1500)))
    out.push_back(std::move(line));
  return out;
}

TEST(LogLimiterTest, RepeatedLinesAreHeldBackAndCounted) {
  struct Case {
    const char* name;
    std::string (*make)(int);
    size_t written;     // lines written, the count and the line after included
    const char* count;  // the count's line; "" for none
  };
  // Of 5000 lines of one kind 20 pass and 4,980 are held back; with the count and the line after
  // that makes 22. The 26 different words are 26 kinds, each with 20 lines and a count of its own.
  // Those counts differ (172 or 173), so nullptr leaves their text unchecked, while "" demands
  // that no count appears.
  const Case cases[] = {
      {"the same line", [](int) { return std::string("ZOOMP -> 0"); }, 20 + 2,
       "veltrop.command: ... 4,980 more like this in the last second"},
      {"lines differing in numbers only",
       [](int i) { return "ZOOM " + std::to_string(i) + " -> 0: Zoom: " + std::to_string(i); },
       20 + 2, "veltrop.command: ... 4,980 more like this in the last second"},
      {"lines differing in words", [](int i) { return std::string(1, char('a' + i % 26)) + "x"; },
       26 * 20 + 26 + 1, nullptr},
      {"a few lines", [](int) { return std::string("TAKE -> 0"); }, 5 + 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = std::string(c.name) == "a few lines" ? 5 : 5000;
    const std::vector<std::string> out = Flood(count, c.make);
    EXPECT_EQ(out.size(), c.written);
    EXPECT_EQ(out.back(), "after");
    if (c.count != nullptr && c.count[0] != '\0') {
      EXPECT_EQ(out[out.size() - 2], c.count);
    }
    if (c.count != nullptr && c.count[0] == '\0') {
      for (const std::string& line : out) EXPECT_EQ(line.find("more like this"), std::string::npos);
    }
  }
}

TEST(LogLimiterTest, WhatIsHeldBackAtTheEndIsTold) {
  LogLimiter limiter;
  // All at one instant: 20 pass and 5 are held back.
  for (int i = 0; i < 25; ++i) limiter.Admit("veltrop.receiver", "lost", Clock::time_point{});
  EXPECT_EQ(limiter.Flush(),
            std::vector<std::string>{"veltrop.receiver: ... 5 more like this in the last second"});
  EXPECT_TRUE(limiter.Flush().empty());
}

TEST(LogLimiterTest, ManyKindsShareOneAllowanceBeyondThoseFollowed) {
  LogLimiter limiter;
  size_t written = 0;
  for (size_t i = 0; i < 10 * LogLimiter::kKindsFollowed; ++i) {
    written +=
        limiter
            .Admit("veltrop.keys", std::string(i / 26 + 1, char('a' + i % 26)), Clock::time_point{})
            .size();
  }
  // The first 256 kinds pass one line each; the other 2304 share the one allowance of 20, which
  // gives 276.
  EXPECT_LE(written, LogLimiter::kKindsFollowed + LogLimiter::kLinesPerSecond);
}

// --verbose's log goes through the limit: a flood of one line writes a few and the count.
TEST(LogLimiterTest, TheVerboseLogIsLimited) {
  testkit::TempDir dir;
  const std::string path = dir.File("stderr");
  // Text already buffered must reach the real standard error before the descriptor is replaced.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  Clock::time_point now{};
  // The log outlives this test and the clock refers to a local variable, so the clock has to be
  // taken back before the test ends.
  SetLogClockForTesting([&now] { return now; });
  EnableVerboseLog();
  for (int i = 0; i < 1000; ++i) qCInfo(logCommand).noquote() << "TAKE ->" << 0;
  now += std::chrono::seconds(2);
  qCInfo(logCommand).noquote() << "done";
  FlushLog();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  SetLogClockForTesting(nullptr);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 20 lines that passed, the count of the other 980, and "done". The count comes first because
  // admitting "done" two seconds on ends the old window; FlushLog then has nothing left to tell.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "veltrop.command: TAKE -> 0");
  EXPECT_EQ(lines[20], "veltrop.command: ... 980 more like this in the last second");
  EXPECT_EQ(lines[21], "veltrop.command: done");
}

}  // namespace
}  // namespace veltrop
