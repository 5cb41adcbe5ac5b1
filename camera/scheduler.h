// CameraScheduler: what the camera worker does next. Follow-up jobs first (the camera's own work
// for the command just run), then the oldest queued command, and only with an empty queue the
// idle tasks (tethering, live view; time-lapse and bracketing later): a queued command always goes
// first, and an idle task that is due runs between two commands, never inside one.
//
// An idle task says when it is next due (DueIn) and does one piece of work when it is (Run); a
// long task does one step per Run, so that a command queued meanwhile waits for one step only.
// Adding a kind of idle work is one new IdleTask class and one Add.
//
// Time comes from the clock the scheduler is handed, so tests drive the due times without
// waiting; the same clock goes to the tasks' DueIn and Run.
//
// Threads: Add and Remove while the camera worker does not run; RunOnce and NextCommand on the
// camera worker only.
#ifndef VELTROP_CAMERA_SCHEDULER_H_
#define VELTROP_CAMERA_SCHEDULER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_queue.h"

namespace veltrop {

using SchedulerClock = std::chrono::steady_clock;
// The time source of the scheduler and its tasks: steady time now.
using ClockFn = std::function<SchedulerClock::time_point()>;
inline SchedulerClock::time_point SteadyNow() { return SchedulerClock::now(); }

class IdleTask {
 public:
  virtual ~IdleTask() = default;
  // How long from `now` until the task is due: zero or less when it is due now; nullopt when it
  // has nothing to do until something wakes the camera worker (CameraQueue::WakeWorker, a
  // command). Calls nothing into the camera.
  virtual std::optional<SchedulerClock::duration> DueIn(SchedulerClock::time_point now) = 0;
  // Does the task's work once; called only when DueIn(now) said it is due.
  virtual void Run(SchedulerClock::time_point now) = 0;
};

class CameraScheduler {
 public:
  // `queue` must outlive the scheduler.
  explicit CameraScheduler(CameraQueue& queue, ClockFn clock = SteadyNow);
  CameraScheduler(const CameraScheduler&) = delete;
  CameraScheduler& operator=(const CameraScheduler&) = delete;

  // Adds `task` after those added before it (it must outlive its place); Remove takes it out
  // (one not added is ignored).
  void Add(IdleTask& task);
  void Remove(IdleTask& task);
  // How soon the soonest of the tasks other than `task` is due (zero or less: now); nullopt when
  // none has anything to do. Asks their DueIn, so on the camera worker only.
  std::optional<SchedulerClock::duration> OthersDueIn(const IdleTask& task,
                                                      SchedulerClock::time_point now) const;

  // One turn of the camera worker, which never waits.
  struct Turn {
    enum class Kind {
      kWorked,   // a follow-up job or an idle task ran: take the next turn at once
      kStop,     // the stop is signalled (after every follow-up job has run)
      kCommand,  // `command` is the oldest queued command, taken off the queue: run it
      kIdle,     // nothing to do: sleep until work arrives, or for at most `wait`
    };
    Kind kind = Kind::kIdle;
    std::string command;
    std::optional<std::chrono::milliseconds> wait;  // kIdle: none means until work arrives
  };
  // Runs one follow-up job if one waits; else, unless the stop is signalled, takes the oldest
  // command; else runs the first due idle task, looking from the one after the task that ran
  // last (so two due tasks take turns); else tells how long until the soonest task is due
  // (rounded up to whole milliseconds, so a wait for it never ends early and spins).
  Turn RunOnce();
  // RunOnce until it gives a command (returned) or the stop (nullopt), sleeping on the queue's
  // work signal while it is idle.
  std::optional<std::string> NextCommand();

 private:
  CameraQueue& queue_;
  const ClockFn clock_;
  std::vector<IdleTask*> tasks_;
  size_t next_task_ = 0;  // where the next look for a due task starts
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_SCHEDULER_H_
