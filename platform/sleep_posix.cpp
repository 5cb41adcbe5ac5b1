#include "platform/sleep.h"

#include <sched.h>

#include <chrono>
#include <thread>

namespace veltrop::platform {

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    YieldThread();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void YieldThread() { ::sched_yield(); }

}  // namespace veltrop::platform
