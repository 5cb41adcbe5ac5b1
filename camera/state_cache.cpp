/*
 * Two tables pair the cached numbers and texts with their members in a CameraState, and State and
 * SetStateForTesting walk them to copy the cache out or in. The texts are copied together under
 * texts_lock_, the numbers one by one as atomics after it is released, so a copy taken during
 * writes can mix older and newer values.
 */
#include "camera/state_cache.h"

#include <utility>

namespace veltrop {
namespace {

using Number = StateCache::Number;
using Text = StateCache::Text;

// Each cached number with its place in a CameraState.
struct NumberField {
  Number number;
  int32_t CameraState::*member;
};
constexpr NumberField kNumberFields[] = {
    {Number::kFocus, &CameraState::focus},
    {Number::kConnected, &CameraState::connected},
    {Number::kIsoSpeed, &CameraState::iso_speed},
    {Number::kPictureCount, &CameraState::picture_count},
    {Number::kRemainingCount, &CameraState::remaining_count},
    {Number::kStatus, &CameraState::status},
    {Number::kSpecialFunction, &CameraState::special_function},
    {Number::kSharpness, &CameraState::sharpness},
    {Number::kResolution, &CameraState::resolution},
    {Number::kMemoryLeft, &CameraState::memory_left},
    {Number::kLightSource, &CameraState::light_source},
    {Number::kFlashMode, &CameraState::flash_mode},
    {Number::kCompression, &CameraState::compression},
    {Number::kColorMode, &CameraState::color_mode},
    {Number::kBeepMode, &CameraState::beep_mode},
    {Number::kBattery, &CameraState::battery},
    {Number::kAudio, &CameraState::audio},
    {Number::kCameraPort, &CameraState::camera_port},
};
// A number added to the enum without a row here stops the build. Only rows are counted: a repeated
// row or a wrong member still compiles.
static_assert(std::size(kNumberFields) == static_cast<size_t>(Number::kCount));

struct TextField {
  Text text;
  std::string CameraState::*member;
};
constexpr TextField kTextFields[] = {
    {Text::kId, &CameraState::id_text},
    {Text::kVersion, &CameraState::version_text},
    {Text::kCamType, &CameraState::cam_type_text},
    {Text::kMaker, &CameraState::maker_text},
    {Text::kSerial, &CameraState::serial_text},
};
static_assert(std::size(kTextFields) == static_cast<size_t>(Text::kCount));

}  // namespace

StateCache::StateCache() {
  // The construction values are a default CameraState's ("UNKNOWN" camera type, zeros).
  SetStateForTesting(CameraState{});
}

std::string StateCache::GetText(Text text) const {
  platform::MutexLock lock(texts_lock_);
  // The returned copy is made before the lock is released, so a concurrent SetText cannot change
  // the text halfway through.
  return texts_[Index(text)];
}

void StateCache::SetText(Text text, std::string value) {
  platform::MutexLock lock(texts_lock_);
  // The value was built before the lock was taken, so only a move happens while readers wait.
  texts_[Index(text)] = std::move(value);
}

CameraState StateCache::State() const {
  CameraState state;
  {
    platform::MutexLock lock(texts_lock_);
    for (const TextField& field : kTextFields) state.*field.member = texts_[Index(field.text)];
  }
  for (const NumberField& field : kNumberFields) state.*field.member = Get(field.number);
  // The step is in neither table: a state given with 99 to SetStateForTesting comes back from
  // State with 10.
  state.zoom_step = kZoomStep;
  return state;
}

void StateCache::SetStateForTesting(const CameraState& state) {
  {
    platform::MutexLock lock(texts_lock_);
    for (const TextField& field : kTextFields) texts_[Index(field.text)] = state.*field.member;
  }
  // Each number is its own atomic store, so these need no lock, but a reader may see some of them
  // changed and others not yet.
  for (const NumberField& field : kNumberFields) Set(field.number, state.*field.member);
}

}  // namespace veltrop
