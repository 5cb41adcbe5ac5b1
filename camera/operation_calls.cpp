// The setters and getters of one setting each, by the operation they wrap.
#include "camera/operation_calls.h"

#include "camera/camera.h"
#include "camera/operations.h"

namespace veltrop {
namespace {

struct Setter {
  std::string_view operation;
  int32_t (CCamera::*call)(int32_t code);
};

struct Getter {
  std::string_view operation;
  int32_t (CCamera::*call)();
};

constexpr Setter kSetters[] = {
    {camera_api::SetAudio::kName, &CCamera::SetAudio},
    {camera_api::SetBeepMode::kName, &CCamera::SetBeepMode},
    {camera_api::SetColorMode::kName, &CCamera::SetColorMode},
    {camera_api::SetFlashMode::kName, &CCamera::SetFlashMode},
    {camera_api::SetFocus::kName, &CCamera::SetFocus},
    {camera_api::SetIsoSpeedRatings::kName, &CCamera::SetIsoSpeedRatings},
    {camera_api::SetLightSource::kName, &CCamera::SetLightSource},
    {camera_api::SetResolution::kName, &CCamera::SetResolution},
};

constexpr Getter kGetters[] = {
    {camera_api::GetAudio::kName, &CCamera::GetAudio},
    {camera_api::GetBeepMode::kName, &CCamera::GetBeepMode},
    {camera_api::GetColorMode::kName, &CCamera::GetColorMode},
    {camera_api::GetCompression::kName, &CCamera::GetCompression},
    {camera_api::GetFlashMode::kName, &CCamera::GetFlashMode},
    {camera_api::GetFocus::kName, &CCamera::GetFocus},
    {camera_api::GetIsoSpeedRatings::kName, &CCamera::GetIsoSpeedRatings},
    {camera_api::GetLightSource::kName, &CCamera::GetLightSource},
    {camera_api::GetResolution::kName, &CCamera::GetResolution},
    {camera_api::GetSharpness::kName, &CCamera::GetSharpness},
};

}  // namespace

std::optional<int32_t> CallSetter(CCamera& camera, std::string_view operation, int32_t code) {
  for (const Setter& setter : kSetters) {
    if (setter.operation == operation) return (camera.*setter.call)(code);
  }
  return std::nullopt;
}

std::optional<int32_t> CallGetter(CCamera& camera, std::string_view operation) {
  for (const Getter& getter : kGetters) {
    if (getter.operation == operation) return (camera.*getter.call)();
  }
  return std::nullopt;
}

}  // namespace veltrop
