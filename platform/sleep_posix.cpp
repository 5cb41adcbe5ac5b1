#include "platform/sleep.h"

#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace veltrop::platform {

void SleepMs(uint32_t ms) { SleepMs(ms, nullptr); }

void SleepMs(uint32_t ms, const std::function<void()>& before_sleep) {
  if (ms == 0) {
    YieldThread();
    return;
  }
  // The kernel may end a sleep up to the thread's timer slack late (50 us by default, which
  // makes a pause of 1 ms take 1.05 ms and more): for this sleep the slack is the least there is,
  // then the thread's own again.
  const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  if (before_sleep) before_sleep();
  // An absolute deadline: a signal that interrupts the sleep does not make it longer.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  if (slack > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
}

void YieldThread() { ::sched_yield(); }

}  // namespace veltrop::platform
