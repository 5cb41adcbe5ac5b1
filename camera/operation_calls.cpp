// The setters and getters of one setting each, by the operation they wrap.
#include "camera/operation_calls.h"

#include "camera/camera_calls.h"
#include "camera/operations.h"

namespace veltrop {
namespace {

// One row pairs an exported name with a pointer to the member function that wraps it; every
// wrapper in the table must share this exact signature.
struct Setter {
  std::string_view operation;
  int32_t (CameraCalls::*call)(int32_t code);
};

struct Getter {
  std::string_view operation;
  int32_t (CameraCalls::*call)();
};

// The compiler cannot catch a name paired with the wrong wrapper, since all rows have the same
// type. The names are the plain exported ones, so a decorated name such as "_Cam_set_focus@4"
// matches no row.
constexpr Setter kSetters[] = {
    {camera_api::SetAudio::kName, &CameraCalls::SetAudio},
    {camera_api::SetBeepMode::kName, &CameraCalls::SetBeepMode},
    {camera_api::SetColorMode::kName, &CameraCalls::SetColorMode},
    {camera_api::SetFlashMode::kName, &CameraCalls::SetFlashMode},
    {camera_api::SetFocus::kName, &CameraCalls::SetFocus},
    {camera_api::SetIsoSpeedRatings::kName, &CameraCalls::SetIsoSpeedRatings},
    {camera_api::SetLightSource::kName, &CameraCalls::SetLightSource},
    {camera_api::SetResolution::kName, &CameraCalls::SetResolution},
};

// Compression and sharpness are listed here but have no row in kSetters, so they can be read but
// not set by name.
constexpr Getter kGetters[] = {
    {camera_api::GetAudio::kName, &CameraCalls::GetAudio},
    {camera_api::GetBeepMode::kName, &CameraCalls::GetBeepMode},
    {camera_api::GetColorMode::kName, &CameraCalls::GetColorMode},
    {camera_api::GetCompression::kName, &CameraCalls::GetCompression},
    {camera_api::GetFlashMode::kName, &CameraCalls::GetFlashMode},
    {camera_api::GetFocus::kName, &CameraCalls::GetFocus},
    {camera_api::GetIsoSpeedRatings::kName, &CameraCalls::GetIsoSpeedRatings},
    {camera_api::GetLightSource::kName, &CameraCalls::GetLightSource},
    {camera_api::GetResolution::kName, &CameraCalls::GetResolution},
    {camera_api::GetSharpness::kName, &CameraCalls::GetSharpness},
};

}  // namespace

std::optional<int32_t> CallSetter(CameraCalls& calls, std::string_view operation, int32_t code) {
  for (const Setter& setter : kSetters) {
    // The inner parentheses are required, because a call binds tighter than .* does. A failure
    // code from the wrapper still comes back as a value, distinct from nullopt.
    if (setter.operation == operation) return (calls.*setter.call)(code);
  }
  return std::nullopt;
}

std::optional<int32_t> CallGetter(CameraCalls& calls, std::string_view operation) {
  for (const Getter& getter : kGetters) {
    if (getter.operation == operation) return (calls.*getter.call)();
  }
  // Reached for setter names and the empty string too, as neither equals a getter's name.
  return std::nullopt;
}

}  // namespace veltrop
