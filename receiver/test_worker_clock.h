// A worker clock for tests: it stands still until the test moves it, and it tells the test when
// the worker waits on it, so that a test steps the worker through its reopen attempts one at a
// time instead of waiting out the reopen interval.
#ifndef VELTROP_RECEIVER_TEST_WORKER_CLOCK_H_
#define VELTROP_RECEIVER_TEST_WORKER_CLOCK_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/event.h"
#include "platform/mutex.h"
#include "receiver/worker_clock.h"

namespace veltrop::testkit {

class TestWorkerClock final : public WorkerClock {
 public:
  TimePoint Now() override EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    return now_;
  }

  // As WorkerClock::WaitForAny, on this clock's time; every Advance also ends the wait (with
  // -1). Waits are numbered from 1 in the order they begin.
  int WaitForAny(std::span<const int> fds, std::optional<TimePoint> deadline, int limit_ms) override
      EXCLUDES(mutex_) {
    bool due;
    {
      platform::MutexLock lock(mutex_);
      ++waits_;
      waiting_ = true;
      moved_.Clear();  // an Advance from now on ends this wait; an earlier one is in now_
      due = deadline && now_ >= *deadline;
      changed_.NotifyAll();
    }
    int ready;
    if (due) {
      ready = platform::WaitForAny(fds, 0);
    } else {
      std::vector<int> with_moved(fds.begin(), fds.end());
      with_moved.push_back(moved_.fd());
      ready = platform::WaitForAny(with_moved, limit_ms);
      if (ready == static_cast<int>(fds.size())) ready = -1;
    }
    platform::MutexLock lock(mutex_);
    waiting_ = false;
    return ready;
  }

  // Moves the clock on by `step` and ends the wait in progress, if any. Any thread.
  void Advance(std::chrono::milliseconds step) EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    now_ += step;
    moved_.Set();
  }

  // Waits until the worker is in a wait later than wait number `after`, and returns that wait's
  // number; nullopt when none has begun within 10 s. A worker found waiting has done everything
  // that came before its wait.
  std::optional<size_t> WaitForWaitAfter(size_t after) EXCLUDES(mutex_) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    platform::MutexLock lock(mutex_);
    while (!(waiting_ && waits_ > after) && changed_.WaitUntil(mutex_, limit)) {
    }
    if (!(waiting_ && waits_ > after)) return std::nullopt;
    return waits_;
  }

 private:
  platform::Mutex mutex_;      // guards the members below
  platform::CondVar changed_;  // a wait began
  TimePoint now_ GUARDED_BY(mutex_) = TimePoint(std::chrono::hours(1));
  size_t waits_ GUARDED_BY(mutex_) = 0;                     // waits begun so far
  bool waiting_ GUARDED_BY(mutex_) = false;                 // the worker is in one
  platform::Event moved_{platform::Event::Reset::kManual};  // set by Advance, cleared by a wait
};

}  // namespace veltrop::testkit

#endif  // VELTROP_RECEIVER_TEST_WORKER_CLOCK_H_
