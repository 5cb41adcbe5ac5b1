// The clock the receiver worker's reopen times run on, and its wait between steps: the steady
// clock in the program, a clock the test moves in tests (so that they need not wait out the
// reopen interval).
#ifndef VELTROP_RECEIVER_WORKER_CLOCK_H_
#define VELTROP_RECEIVER_WORKER_CLOCK_H_

#include <chrono>
#include <optional>
#include <span>

#include "platform/event.h"

namespace veltrop {

class WorkerClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~WorkerClock() = default;

  // The time by this clock; never goes back.
  virtual TimePoint Now() = 0;
  // Sleeps until one of `fds` is readable, hung up or in error (negative ones are skipped), until
  // this clock reaches `deadline` (none: no deadline), or until `limit_ms` real milliseconds
  // have passed (negative: no limit). Returns the index of the first ready descriptor, or -1
  // otherwise; -1 may also come earlier than the deadline, so the caller asks Now() again.
  // Consumes nothing, as platform::WaitForAny.
  virtual int WaitForAny(std::span<const int> fds, std::optional<TimePoint> deadline,
                         int limit_ms) = 0;

  // The steady clock. Any thread.
  static WorkerClock& Steady();
};

class SteadyWorkerClock final : public WorkerClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  int WaitForAny(std::span<const int> fds, std::optional<TimePoint> deadline,
                 int limit_ms) override {
    int timeout_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Now()).count();
      timeout_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    if (limit_ms >= 0 && (timeout_ms < 0 || limit_ms < timeout_ms)) timeout_ms = limit_ms;
    return platform::WaitForAny(fds, timeout_ms);
  }
};

inline WorkerClock& WorkerClock::Steady() {
  static WorkerClock& clock = *new SteadyWorkerClock;  // never destroyed: a late worker may ask
  return clock;
}

}  // namespace veltrop

#endif  // VELTROP_RECEIVER_WORKER_CLOCK_H_
