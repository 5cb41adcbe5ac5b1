#include "platform/sleep.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace veltrop::platform {
namespace {

long OwnTimerSlack() { return ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0); }

// A pause runs with the least timer slack, so that it ends as close to its length as the kernel
// allows, and the thread gets its own slack back afterwards. The sleeping thread reads its own
// slack (another thread's is readable to root only).
TEST(SleepTest, APauseHasTheLeastTimerSlackAndGivesTheThreadsOwnBack) {
  constexpr unsigned long kOwnSlack = 200000;
  const long before = OwnTimerSlack();
  ASSERT_EQ(::prctl(PR_SET_TIMERSLACK, kOwnSlack, 0, 0, 0), 0);
  long during = -1;
  SleepMs(1, [&during] { during = OwnTimerSlack(); });
  EXPECT_EQ(during, 1) << "the sleep ran without the least slack";
  EXPECT_EQ(OwnTimerSlack(), static_cast<long>(kOwnSlack));
  ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(before), 0, 0, 0);
}

}  // namespace
}  // namespace veltrop::platform
