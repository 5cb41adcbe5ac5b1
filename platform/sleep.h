// Pauses of the calling thread.
#ifndef VELTROP_PLATFORM_SLEEP_H_
#define VELTROP_PLATFORM_SLEEP_H_

#include <cstdint>
#include <functional>

namespace veltrop::platform {

// Sleeps at least `ms` milliseconds, and as little longer as the kernel allows (the calling
// thread's timer slack is at its least during the sleep and as before afterwards); 0 gives up
// the rest of the time slice, like YieldThread().
void SleepMs(uint32_t ms);
// Gives up the rest of the calling thread's time slice.
void YieldThread();

// SleepMs that calls `before_sleep` on the calling thread once the slack is set for the sleep,
// just before sleeping: the seam through which a test sees the sleeping thread's own state.
void SleepMs(uint32_t ms, const std::function<void()>& before_sleep);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_SLEEP_H_
