// libolcamapi_partial.so: a camera library that lacks most exports, for testing that the
// program binds it anyway and copes with the missing entry points. It runs against the same
// simulated camera as libolcamapi.so.
#include <cstdint>

#include "camsim/operations.h"

#define CAM_EXPORT extern "C" __attribute__((visibility("default")))

namespace ops = camsim::ops;

CAM_EXPORT int32_t Cam_reset_dll() { return ops::ResetDll(); }
CAM_EXPORT int32_t Cam_set_port(int32_t port) { return ops::SetPort(port); }
CAM_EXPORT int32_t Cam_take_pic() { return ops::TakePic(); }
CAM_EXPORT int32_t Cam_get_battery_status() {
  return ops::GetValue("get_battery_status", "battery");
}
