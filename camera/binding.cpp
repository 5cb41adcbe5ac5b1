// Binding and release of the camera library.
#include "camera/camera.h"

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
  using NoPauses = camera_api::NeedsNoPauses;
  auto* no_pauses = reinterpret_cast<NoPauses::Signature*>(
      platform::LookUpExport(library_, NoPauses::kDecoratedName));
  needs_pauses_ = no_pauses == nullptr || no_pauses() != 1;
  using Cancel = camera_api::CancelCall;
  cancel_call_ = reinterpret_cast<Cancel::Signature*>(
      platform::LookUpExport(library_, Cancel::kDecoratedName));
  CallLibrary<camera_api::ResetDll>();
}

}  // namespace veltrop
