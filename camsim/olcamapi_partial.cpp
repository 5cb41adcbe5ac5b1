// libolcamapi_partial.so: a camera library that lacks most exports, for testing that the
// program binds it anyway and copes with the missing entry points. It runs against the same
// simulated camera as libolcamapi.so.
#include <cstdint>

#include "camera/operations.h"
#include "camsim/operations.h"

namespace ops = camsim::ops;

// Inside extern "C", a definition whose signature differs from camera/operations.h does not
// compile.
extern "C" {

int32_t Cam_reset_dll() { return ops::ResetDll(); }
int32_t Cam_set_port(int32_t port) { return ops::SetPort(port); }
int32_t Cam_take_pic() { return ops::TakePic(); }
int32_t Cam_get_battery_status() { return ops::GetValue("get_battery_status", "battery"); }

}  // extern "C"
