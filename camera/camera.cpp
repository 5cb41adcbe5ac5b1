// Binding and release of the camera library, and the camera queue.
#include "camera/camera.h"

#include <utility>

namespace veltrop {

CCamera::CCamera(std::string_view module_name) {
  // The construction values are the member initialisers; the queue members are empty.
  BindLibrary(module_name);
}

CCamera::~CCamera() {
  if (!IsBound()) return;
  CallLibrary<camera_api::ResetDll>();
  platform::UnloadLibrary(library_);
  library_ = nullptr;
  entry_points_.fill(nullptr);
}

void CCamera::BindLibrary(std::string_view module_name) {
  // A module that someone else mapped is not ours to reset or unload: stay unbound.
  if (platform::IsLibraryMapped(module_name)) {
    library_ = nullptr;
    return;
  }
  library_ = platform::LoadLibraryByName(module_name);
  if (library_ == nullptr) return;
  for (size_t i = 0; i < kExportCount; ++i) {
    entry_points_[i] = platform::LookUpExport(library_, kExportNames[i]);
  }
  CallLibrary<camera_api::ResetDll>();
}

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

void CCamera::WaitForCommand() {
  platform::WaitForAny({camera_stop_event_.fd(), camera_work_event_.fd()}, -1);
}

}  // namespace veltrop
