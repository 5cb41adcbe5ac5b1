/*
 * Exercises single events first, both reset kinds, then events shared between threads, and last a
 * wait over several descriptors. The tests use no sleeps: each result holds in whatever order the
 * threads happen to run.
 */
#include "platform/event.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace veltrop::platform {
namespace {

using std::chrono::milliseconds;

TEST(EventTest, AutoResetReleasesOneWaiterPerSetting) {
  Event event(Event::Reset::kAuto);
  ASSERT_TRUE(event.valid());
  EXPECT_FALSE(event.Test());
  event.Set();
  event.Set();  // a second setting of a signalled event adds nothing
  EXPECT_TRUE(event.Test());
  // The two settings added up to 2 in the eventfd counter, and the Test above read it all at once.
  EXPECT_FALSE(event.Test());
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
}

TEST(EventTest, ManualResetStaysSignalledUntilCleared) {
  Event event(Event::Reset::kManual);
  event.Set();
  EXPECT_TRUE(event.Test());
  EXPECT_TRUE(event.Test());
  EXPECT_TRUE(event.WaitFor(milliseconds(0)));
  event.Clear();
  EXPECT_FALSE(event.Test());
}

TEST(EventTest, TwoThreadsTestingOneAutoEventSeeItOnce) {
  Event event(Event::Reset::kAuto);
  event.Set();
  std::atomic<int> seen{0};
  std::thread a([&] { seen += event.Test() ? 1 : 0; });
  std::thread b([&] { seen += event.Test() ? 1 : 0; });
  a.join();
  b.join();
  EXPECT_EQ(seen.load(), 1);
}

TEST(EventTest, WaitWakesWhenAnotherThreadSets) {
  Event event;
  // Should the setter run before Wait begins, the signal is kept and Wait returns at once.
  std::thread setter([&] { event.Set(); });
  event.Wait();
  setter.join();
  EXPECT_FALSE(event.Test());
}

TEST(EventTest, WaitForAnyReportsTheReadyDescriptorWithoutConsumingIt) {
  Event first;
  Event second(Event::Reset::kManual);
  EXPECT_EQ(WaitForAny({first.fd(), second.fd()}, 0), -1);
  first.Set();
  // The skipped -1 still counts as a position, so `first` is index 2.
  EXPECT_EQ(WaitForAny({-1, second.fd(), first.fd()}, -1), 2);
  // Besides proving that the signal was left in place, this clears it; otherwise the pipe wait
  // below would answer 0.
  EXPECT_TRUE(first.Test());

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::thread writer([&] { ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1); });
  EXPECT_EQ(WaitForAny({first.fd(), pipe_fds[0]}, -1), 1);
  writer.join();
  ::close(pipe_fds[1]);
  ::close(pipe_fds[0]);
}

}  // namespace
}  // namespace veltrop::platform
