// The camera queue and the camera worker's start, stop and work signals.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "camera/camera.h"

namespace veltrop {

void CCamera::SignalStart() { camera_start_event_.Set(); }

void CCamera::SignalStop() {
  // Set before the start event, so a worker this call releases from WaitForStart already finds the
  // stop signalled.
  camera_stop_event_.Set();
  camera_start_event_.Set();
}

void CCamera::Enqueue(std::string command) {
  camera_queue_.Push(std::move(command));
  camera_work_event_.Set();
}

void CCamera::WaitForStart() { camera_start_event_.Wait(); }

bool CCamera::StopSignalled() { return camera_stop_event_.Test(); }

bool CCamera::WaitForStop(std::chrono::milliseconds timeout) {
  return camera_stop_event_.WaitFor(timeout);
}

std::optional<std::string> CCamera::TakeCommand() {
  // Comes before the pop: a command enqueued after an empty Pop sets the event later than this, so
  // the next WaitForCommand still wakes.
  camera_work_event_.Test();
  return camera_queue_.Pop();
}

void CCamera::WaitForCommand() {
  platform::WaitForAny({camera_stop_event_.fd(), camera_work_event_.fd()}, -1);
}

void CCamera::WaitForCommand(std::chrono::milliseconds timeout) {
  // Clamped to fit int: -5 ms becomes 0, not a negative like the unlimited wait's -1, and
  // 3000000000 ms becomes 2147483647.
  platform::WaitForAny(
      {camera_stop_event_.fd(), camera_work_event_.fd()},
      static_cast<int>(std::max<std::chrono::milliseconds::rep>(
          0, std::min<std::chrono::milliseconds::rep>(timeout.count(), INT32_MAX))));
}

// Queues nothing, so the woken worker's TakeCommand may find no command.
void CCamera::WakeWorker() { camera_work_event_.Set(); }

}  // namespace veltrop
