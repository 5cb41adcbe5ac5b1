/*
 * Hands commands and follow-up jobs to the camera worker through two locked queues, and sets a
 * work signal after each push to end the worker's sleep.
 */
#include "camera/camera_queue.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace veltrop {

void CameraQueue::SignalStart() { start_event_.Set(); }

void CameraQueue::SignalStop() {
  stop_event_.Set();
  start_event_.Set();
}

void CameraQueue::Enqueue(std::string command) {
  // Pushed before the signal is set, so a worker woken by it finds the command.
  commands_.Push(std::move(command));
  work_event_.Set();
  if (command_hook_) command_hook_();
}

void CameraQueue::PushFollowUp(Job job) {
  follow_ups_.Push(std::move(job));
  work_event_.Set();
}

void CameraQueue::WaitForStart() { start_event_.Wait(); }

bool CameraQueue::StopSignalled() const { return stop_event_.Test(); }

bool CameraQueue::WaitForStop(std::chrono::milliseconds timeout) {
  return stop_event_.WaitFor(timeout);
}

std::optional<CameraQueue::Job> CameraQueue::TakeFollowUp() { return follow_ups_.Pop(); }

std::optional<std::string> CameraQueue::TakeCommand() {
  work_event_.Test();
  return commands_.Pop();
}

void CameraQueue::WaitForCommand() {
  platform::WaitForAny({stop_event_.fd(), work_event_.fd()}, -1);
}

void CameraQueue::WaitForCommand(std::chrono::milliseconds timeout) {
  // A negative timeout becomes 0, since -1 would wait without limit, and one above INT32_MAX is
  // cut to it so that the cast to int keeps its value.
  platform::WaitForAny(
      {stop_event_.fd(), work_event_.fd()},
      static_cast<int>(std::max<std::chrono::milliseconds::rep>(
          0, std::min<std::chrono::milliseconds::rep>(timeout.count(), INT32_MAX))));
}

void CameraQueue::WakeWorker() { work_event_.Set(); }

}  // namespace veltrop
