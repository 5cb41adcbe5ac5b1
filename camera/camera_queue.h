// CameraQueue: the commands waiting for the camera worker, the follow-up jobs that go before
// them, and the camera worker's start, stop and work signals.
//
// Commands come from the forwarder (Enqueue), oldest first. A follow-up job is the camera's own
// work that belongs to the command just run (a setting read back after it changed): the worker
// runs every follow-up before it takes the next command, so the order of calls into the library
// is the command's, then its follow-ups', then the next command's. Each queue's lock is held only
// while one item goes in or out, never with another lock.
#ifndef VELTROP_CAMERA_CAMERA_QUEUE_H_
#define VELTROP_CAMERA_CAMERA_QUEUE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/event.h"
#include "platform/locked_queue.h"

namespace veltrop {

class CameraQueue {
 public:
  using Job = std::function<void()>;

  CameraQueue() = default;
  CameraQueue(const CameraQueue&) = delete;
  CameraQueue& operator=(const CameraQueue&) = delete;

  // Sets the start signal once the workers run.
  void SignalStart();
  // Sets the stop signal, which stays set, and the start signal, so that a camera worker still
  // waiting for its start is released too. Any thread.
  void SignalStop();
  // Appends `command` at the tail of the camera queue, sets the work signal, then calls the
  // command hook. Any thread; the forwarder in this program.
  void Enqueue(std::string command);
  // What Enqueue calls after each command (tethering ends its wait for the camera's events, so
  // that the command does not wait for it). Set while no other thread uses the queue.
  void SetCommandHook(std::function<void()> hook) { command_hook_ = std::move(hook); }
  // Appends `job` to the follow-up jobs, which the camera worker runs before its next command
  // (and before it ends, even after the stop), then sets the work signal. What the job uses must
  // live until the camera worker has ended. Any thread; in this program a listener on the camera
  // worker.
  void PushFollowUp(Job job);
  // Camera worker: waits until SignalStart (or SignalStop) and consumes the start signal.
  void WaitForStart();
  // Whether SignalStop has been called. Any thread.
  bool StopSignalled() const;
  // Waits up to `timeout` for SignalStop; returns whether it has been called. Any thread.
  bool WaitForStop(std::chrono::milliseconds timeout);
  // Camera worker: removes and returns the oldest follow-up job (none when there is none).
  std::optional<Job> TakeFollowUp();
  // Camera worker: clears the work signal, then removes and returns the head of the camera queue
  // (none when it is empty). Clearing first means that a command enqueued after this call always
  // ends the next WaitForCommand.
  std::optional<std::string> TakeCommand();
  // Camera worker, inside a command: removes and returns the head of the camera queue unless
  // `keep` says it waits (none then, or when the queue is empty). The work signal stays as it is.
  std::optional<std::string> TakeCommandUnless(
      const std::function<bool(const std::string&)>& keep) {
    return commands_.PopUnless(keep);
  }
  // Camera worker: sleeps until a command or job was pushed since the last TakeCommand, or the
  // stop.
  void WaitForCommand();
  // The same, for at most `timeout`.
  void WaitForCommand(std::chrono::milliseconds timeout);
  // Ends the camera worker's WaitForCommand as a command would, without one (the worker then
  // finds the queue empty and looks again at what else it has to do). Any thread.
  void WakeWorker();
  // The number of commands in the camera queue. Any thread.
  size_t QueuedCommands() const { return commands_.Size(); }
  // Whether a command or a follow-up job waits. Any thread.
  bool HasWork() const { return commands_.Size() != 0 || follow_ups_.Size() != 0; }

 private:
  platform::LockedQueue<std::string> commands_;
  std::function<void()> command_hook_;  // set before the threads start; then only read
  platform::LockedQueue<Job> follow_ups_;
  platform::Event start_event_{platform::Event::Reset::kAuto};
  // Manual-reset: once set it stays visible to both the camera worker and the forwarder.
  mutable platform::Event stop_event_{platform::Event::Reset::kManual};
  // Set by Enqueue and PushFollowUp, so that the camera worker can sleep until work arrives.
  platform::Event work_event_{platform::Event::Reset::kAuto};
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_QUEUE_H_
