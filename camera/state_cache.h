// StateCache: the camera's settings and counters as the camera last told them, the status word
// holding the last result code, and the focal-length record the zoom commands hand to the library.
//
// Only the camera's own parts write it (the camera calls, the interpreter, the download); every
// other reader (the window, the outcome texts) takes a CameraState, a copy made by State() from
// any thread: the numbers are atomics, the five texts sit under a small lock of their own, held
// only to copy one text in or out (never the library lock, which a transfer holds for seconds).
#ifndef VELTROP_CAMERA_STATE_CACHE_H_
#define VELTROP_CAMERA_STATE_CACHE_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "camera/camera_state.h"
#include "platform/mutex.h"

namespace veltrop {

class StateCache {
 public:
  // The cached numbers, named as in CameraState (zoom_step, a constant, is not one of them).
  enum class Number : size_t {
    kFocus,
    kConnected,
    kIsoSpeed,
    kPictureCount,
    kRemainingCount,
    kStatus,
    kSpecialFunction,
    kSharpness,
    kResolution,
    kMemoryLeft,
    kLightSource,
    kFlashMode,
    kCompression,
    kColorMode,
    kBeepMode,
    kBattery,
    kAudio,
    kCameraPort,
    kCount,
  };
  // The cached texts, named as in CameraState.
  enum class Text : size_t { kId, kVersion, kCamType, kMaker, kSerial, kCount };

  static constexpr int32_t kZoomStep = 10;

  StateCache();
  StateCache(const StateCache&) = delete;
  StateCache& operator=(const StateCache&) = delete;

  // Any thread; never waits for the library.
  int32_t Get(Number number) const { return numbers_[Index(number)].load(); }
  void Set(Number number, int32_t value) { numbers_[Index(number)].store(value); }
  std::string GetText(Text text) const EXCLUDES(texts_lock_);
  void SetText(Text text, std::string value) EXCLUDES(texts_lock_);

  // The whole cache as it is now. Any thread; never waits for the library.
  CameraState State() const EXCLUDES(texts_lock_);
  // For tests that start from a given cache: every member takes `state`'s value (zoom_step,
  // which is constant, excepted). While no other thread uses the camera.
  void SetStateForTesting(const CameraState& state) EXCLUDES(texts_lock_);

  // The focal-length record as the camera last confirmed it (or as the zoom commands set it
  // before they call the library); its address goes to the library. Written by RefreshAll on
  // the window thread before any command is queued, then only on the camera worker; read there,
  // or on any thread while the camera worker does not run.
  FocalLengthRecord& FocalLength() { return focal_length_; }
  const FocalLengthRecord& FocalLength() const { return focal_length_; }

 private:
  static constexpr size_t Index(Number number) { return static_cast<size_t>(number); }
  static constexpr size_t Index(Text text) { return static_cast<size_t>(text); }

  std::array<std::atomic<int32_t>, static_cast<size_t>(Number::kCount)> numbers_{};
  mutable platform::Mutex texts_lock_;
  std::array<std::string, static_cast<size_t>(Text::kCount)> texts_ GUARDED_BY(texts_lock_);
  FocalLengthRecord focal_length_;
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_STATE_CACHE_H_
