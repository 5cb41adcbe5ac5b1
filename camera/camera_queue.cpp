// The camera queue and the camera worker's start, stop and work signals.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "camera/camera.h"

namespace veltrop {

void CCamera::SignalStart() { camera_start_event_.Set(); }

void CCamera::SignalStop() {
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
  camera_work_event_.Test();
  return camera_queue_.Pop();
}

void CCamera::WaitForCommand(std::optional<std::chrono::milliseconds> timeout) {
  const int timeout_ms = timeout ? static_cast<int>(std::max<int64_t>(timeout->count(), 0)) : -1;
  platform::WaitForAny({camera_stop_event_.fd(), camera_work_event_.fd()}, timeout_ms);
}

}  // namespace veltrop
