#include "camera/library_binding.h"

namespace veltrop {
namespace {

// The address of an optional export, typed by its operation type; null when it is absent.
template <typename Operation>
typename Operation::Signature* LookUpOptional(platform::LibraryHandle library) {
  return reinterpret_cast<typename Operation::Signature*>(
      platform::LookUpExport(library, Operation::kDecoratedName));
}

}  // namespace

CameraLibrary::CameraLibrary(std::string_view module_name) {
  // A module that someone else mapped is not ours to reset or unload: stay unbound.
  if (platform::IsLibraryMapped(module_name)) return;
  library_ = platform::LoadLibraryByName(module_name);
  if (library_ == nullptr) return;
  for (size_t i = 0; i < kExportCount; ++i) {
    entry_points_[i] = platform::LookUpExport(library_, kExportNames[i]);
  }
  auto* no_pauses = LookUpOptional<camera_api::NeedsNoPauses>(library_);
  needs_pauses_ = no_pauses == nullptr || no_pauses() != 1;
  cancel_call_ = LookUpOptional<camera_api::CancelCall>(library_);
  wait_event_ = LookUpOptional<camera_api::WaitEvent>(library_);
  if (auto* unit = LookUpOptional<camera_api::MemoryLeftUnit>(library_); unit != nullptr) {
    const int32_t answer = unit();
    if (answer >= 1) memory_left_unit_ = answer;
  }
  Call<camera_api::ResetDll>();
}

CameraLibrary::~CameraLibrary() {
  if (!IsBound()) return;
  Call<camera_api::ResetDll>();
  platform::UnloadLibrary(library_);
  library_ = nullptr;
  entry_points_.fill(nullptr);
}

}  // namespace veltrop
