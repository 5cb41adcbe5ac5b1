/*
 * RunOnce picks one piece of work by priority and reports it as a Turn; NextCommand repeats such
 * turns, sleeping on the queue after an idle one, until a command or the stop comes out. The tasks
 * are kept as plain pointers in the order added, and next_task_ carries the place in that order
 * from one turn to the next.
 */
#include "camera/scheduler.h"

#include <algorithm>
#include <utility>

namespace veltrop {
namespace {

CameraScheduler::Turn Worked() {
  CameraScheduler::Turn turn;
  turn.kind = CameraScheduler::Turn::Kind::kWorked;
  return turn;
}

}  // namespace

CameraScheduler::CameraScheduler(CameraQueue& queue, ClockFn clock)
    : queue_(queue), clock_(std::move(clock)) {}

void CameraScheduler::Add(IdleTask& task) { tasks_.push_back(&task); }

void CameraScheduler::Remove(IdleTask& task) {
  std::erase(tasks_, &task);
  // Erasing shifts the later tasks down, so the old position may now mean another task; the next
  // look starts at the first one left.
  next_task_ = 0;
}

std::optional<SchedulerClock::duration> CameraScheduler::OthersDueIn(
    const IdleTask& task, SchedulerClock::time_point now) const {
  std::optional<SchedulerClock::duration> soonest;
  for (IdleTask* other : tasks_) {
    if (other == &task) continue;
    const std::optional<SchedulerClock::duration> due_in = other->DueIn(now);
    if (due_in && (!soonest || *due_in < *soonest)) soonest = due_in;
  }
  return soonest;
}

CameraScheduler::Turn CameraScheduler::RunOnce() {
  // A command that has begun finishes with its follow-ups, even when the stop came meanwhile.
  if (std::optional<CameraQueue::Job> job = queue_.TakeFollowUp()) {
    (*job)();
    return Worked();
  }
  if (queue_.StopSignalled()) {
    Turn stop;
    stop.kind = Turn::Kind::kStop;
    return stop;
  }
  if (std::optional<std::string> command = queue_.TakeCommand()) {
    Turn run;
    run.kind = Turn::Kind::kCommand;
    run.command = std::move(*command);
    return run;
  }
  const SchedulerClock::time_point now = clock_();
  std::optional<SchedulerClock::duration> soonest;
  for (size_t n = 0; n < tasks_.size(); ++n) {
    // With three tasks and next_task_ at 2 the look goes 2, 0, 1; without tasks the loop body, and
    // so the modulo by zero, is not reached.
    const size_t i = (next_task_ + n) % tasks_.size();
    const std::optional<SchedulerClock::duration> due_in = tasks_[i]->DueIn(now);
    if (!due_in) continue;
    if (*due_in <= SchedulerClock::duration::zero()) {
      next_task_ = (i + 1) % tasks_.size();
      tasks_[i]->Run(now);
      return Worked();
    }
    if (!soonest || *due_in < *soonest) soonest = due_in;
  }
  Turn idle;
  // A soonest time of 12.5 ms gives a wait of 13 ms; kind keeps its default, kIdle.
  if (soonest) idle.wait = std::chrono::ceil<std::chrono::milliseconds>(*soonest);
  return idle;
}

std::optional<std::string> CameraScheduler::NextCommand() {
  for (;;) {
    Turn turn = RunOnce();
    switch (turn.kind) {
      case Turn::Kind::kWorked:
        break;
      case Turn::Kind::kStop:
        return std::nullopt;
      case Turn::Kind::kCommand:
        return std::move(turn.command);
      case Turn::Kind::kIdle:
        // Whatever ends the sleep, the loop asks RunOnce afresh, so a timeout and a wake-up need
        // no telling apart.
        if (turn.wait) {
          queue_.WaitForCommand(*turn.wait);
        } else {
          queue_.WaitForCommand();
        }
        break;
    }
  }
}

}  // namespace veltrop
