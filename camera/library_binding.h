// CameraLibrary: the binding of the camera library ("Olcamapi.dll", on Linux libolcamapi.so).
//
// It loads the library by name, looks up its 122 exports in their fixed order and the optional
// Veltrop_ exports beside them, and makes every call into the library one call at a time under
// its library lock (never one command at a time: the preview must not wait for a download).
//
// A call through an export that the library lacks, or while the library is not bound, calls
// nothing: it gives the result -1 and leaves every buffer and record untouched.
//
// Threads: construct and destroy on one thread while no other uses it; Call, IsBound and the
// answers of the optional exports from any thread.
#ifndef VELTROP_CAMERA_LIBRARY_BINDING_H_
#define VELTROP_CAMERA_LIBRARY_BINDING_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "camera/library_exports.h"
#include "camera/operations.h"
#include "platform/dynamic_library.h"
#include "platform/mutex.h"

namespace veltrop {

class CameraLibrary {
 public:
  static constexpr std::string_view kLibraryName = "Olcamapi.dll";

  // When a module of that name is already mapped the binding stays unbound and looks nothing up
  // (someone else's module is not ours to reset or unload). Otherwise it loads the module, looks
  // up all 122 exports in order, then the optional Veltrop_ exports (calling
  // Veltrop_needs_no_pauses and Veltrop_memory_left_unit when they are there), and calls
  // _Cam_reset_dll@0 once. A module that cannot be loaded leaves it unbound.
  explicit CameraLibrary(std::string_view module_name = kLibraryName);
  // When bound: _Cam_reset_dll@0, then the library is unloaded. Unbound: no library call.
  ~CameraLibrary();
  CameraLibrary(const CameraLibrary&) = delete;
  CameraLibrary& operator=(const CameraLibrary&) = delete;

  bool IsBound() const { return library_ != nullptr; }

  // Calls the library operation `Operation` (a type of camera/operations.h) with `args`, under
  // the library lock. The arguments must suit the operation's C signature, or this does not
  // compile. An operation the library lacks calls nothing and gives -1.
  template <typename Operation, typename... Args>
  int32_t Call(Args... args) EXCLUDES(library_lock_) {
    platform::MutexLock lock(library_lock_);
    return CallLocked<Operation>(args...);
  }
  // As Call, for a caller that holds the library lock for several calls in a row.
  template <typename Operation, typename... Args>
  int32_t CallLocked(Args... args) REQUIRES(library_lock_) {
    using Function = typename Operation::Signature*;
    static_assert(std::is_invocable_r_v<int32_t, Function, Args...>,
                  "arguments that do not suit the operation's signature");
    void* address = entry_points_[ExportIndex(Operation::kDecoratedName)];
    if (address == nullptr) return -1;
    return reinterpret_cast<Function>(address)(args...);
  }
  // The lock that serialises the calls, for CallLocked. Hold it only around library calls,
  // never together with another lock of the camera.
  platform::Mutex& library_lock() RETURN_CAPABILITY(library_lock_) { return library_lock_; }

  // False when the library exports Veltrop_needs_no_pauses answering 1 (the library over
  // libgphoto2, which serialises its own calls): the download then makes no pauses.
  bool NeedsPauses() const { return needs_pauses_; }
  // Bytes per unit of the memory-left figure (Cam_get_memory_info): what the library's
  // Veltrop_memory_left_unit answered, or 1 when it has no such export (or answered less than
  // 1) or is not bound.
  int32_t MemoryLeftUnit() const { return memory_left_unit_; }
  // Cancels the library call in progress, where the library can (it exports
  // Veltrop_cancel_call: the library over libgphoto2); otherwise nothing. Any thread, while the
  // library is bound.
  void CancelCall() const {
    if (cancel_call_ != nullptr) cancel_call_();
  }
  // Whether the library can wait for the camera's events (it exports Veltrop_wait_event: the
  // library over libgphoto2).
  bool CanWaitForEvents() const { return wait_event_ != nullptr; }
  // Veltrop_wait_event(timeout_ms) under the library lock, as any call; -1 without the export.
  int32_t WaitForEvents(int32_t timeout_ms) EXCLUDES(library_lock_) {
    if (wait_event_ == nullptr) return -1;
    platform::MutexLock lock(library_lock_);
    return wait_event_(timeout_ms);
  }

  // The settings channel (Veltrop_list_settings, _get_setting, _set_setting): whether the library
  // exports all three. Without them the calls below call nothing and give kNoSuchSetting.
  bool HasSettings() const { return list_settings_ != nullptr; }
  // The listing's or the reading's text (vocabulary/camera_settings.h) into `text`, asked again
  // with a larger buffer while it did not fit; the library's result (negative: `text` untouched).
  int32_t ListSettings(std::string* text) EXCLUDES(library_lock_);
  int32_t GetSetting(const std::string& name, std::string* text) EXCLUDES(library_lock_);
  // The library's answer: 0 when it took `value`.
  int32_t SetSetting(const std::string& name, const std::string& value) EXCLUDES(library_lock_);

 private:
  // A text larger than this is taken for a broken answer.
  static constexpr int32_t kMaxSettingsText = 16 << 20;
  // Calls `call` with a buffer and its size until the text it gives fits.
  int32_t ReadText(const std::function<int32_t(char*, int32_t)>& call, std::string* text)
      EXCLUDES(library_lock_);

  platform::LibraryHandle library_ = nullptr;
  std::array<void*, kExportCount> entry_points_{};  // null where the library lacks the export
  // Serialises calls into the library: the library's own state is what it guards.
  platform::Mutex library_lock_;
  // Set once when the library is bound.
  bool needs_pauses_ = true;
  int32_t memory_left_unit_ = 1;
  int32_t (*cancel_call_)() = nullptr;        // may stay null
  int32_t (*wait_event_)(int32_t) = nullptr;  // may stay null
  // All three, or all null.
  int32_t (*list_settings_)(char*, int32_t) = nullptr;
  int32_t (*get_setting_)(const char*, char*, int32_t) = nullptr;
  int32_t (*set_setting_)(const char*, const char*) = nullptr;
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_LIBRARY_BINDING_H_
