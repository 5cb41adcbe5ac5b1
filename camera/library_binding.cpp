/*
 * Loads the camera library and keeps the addresses of its exports while the object lives. The
 * constructor fills the entry points first, then asks the optional exports, and resets the library
 * last, because the reset itself goes through an entry point; an early return leaves the members
 * at their unbound defaults. The settings calls each test their own pointer, and the two that read
 * text share ReadText, which takes the lock anew for each attempt.
 */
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
    // A name the library lacks leaves null in its slot and binding goes on; Call turns that null
    // into -1.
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
  auto* list = LookUpOptional<camera_api::ListSettings>(library_);
  auto* get = LookUpOptional<camera_api::GetSetting>(library_);
  auto* set = LookUpOptional<camera_api::SetSetting>(library_);
  // A library with only two of the three keeps none, so HasSettings can judge by the list pointer
  // alone.
  if (list != nullptr && get != nullptr && set != nullptr) {
    list_settings_ = list;
    get_setting_ = get;
    set_setting_ = set;
  }
  Call<camera_api::ResetDll>();
}

int32_t CameraLibrary::ListSettings(std::string* text) {
  if (list_settings_ == nullptr) return camera_api::kNoSuchSetting;
  return ReadText([this](char* buffer, int32_t size) { return list_settings_(buffer, size); },
                  text);
}

int32_t CameraLibrary::GetSetting(const std::string& name, std::string* text) {
  if (get_setting_ == nullptr) return camera_api::kNoSuchSetting;
  return ReadText([this, &name](char* buffer,
                                int32_t size) { return get_setting_(name.c_str(), buffer, size); },
                  text);
}

int32_t CameraLibrary::SetSetting(const std::string& name, const std::string& value) {
  if (set_setting_ == nullptr) return camera_api::kNoSuchSetting;
  platform::MutexLock lock(library_lock_);
  return set_setting_(name.c_str(), value.c_str());
}

int32_t CameraLibrary::ReadText(const std::function<int32_t(char*, int32_t)>& call,
                                std::string* text) {
  // Most texts fit the first buffer; a larger one is asked for only as the library says.
  std::string buffer(4096, '\0');
  // A text of 5000 bytes answers 5000 to the first buffer of 4096, so the second attempt brings
  // 5001 and it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int32_t r;
    {
      // The lock is free between attempts: other calls get their turn, and the text may have grown
      // by the next one.
      platform::MutexLock lock(library_lock_);
      r = call(buffer.data(), static_cast<int32_t>(buffer.size()));
    }
    if (r < 0) return r;
    // A result equal to the buffer's size counts as not fitting, so an accepted text always leaves
    // at least one byte over.
    if (static_cast<size_t>(r) < buffer.size()) {
      text->assign(buffer.data(), static_cast<size_t>(r));
      return r;
    }
    if (r >= kMaxSettingsText) return -1;
    buffer.assign(static_cast<size_t>(r) + 1, '\0');
  }
  return -1;  // it grew at every attempt
}

CameraLibrary::~CameraLibrary() {
  if (!IsBound()) return;
  Call<camera_api::ResetDll>();
  platform::UnloadLibrary(library_);
  library_ = nullptr;
  entry_points_.fill(nullptr);
  list_settings_ = nullptr;
  get_setting_ = nullptr;
  set_setting_ = nullptr;
}

}  // namespace veltrop
