// The camera's one-call wrappers found by the library operation's exported name
// ("Cam_set_flash_mode"), as the rows of the command table (vocabulary/table.h) name the
// operations a command calls and the one that reads its setting back.
//
// Each call is the wrapper's own, with its rule for cache, status and result; the threads are
// the wrapper's.
#ifndef VELTROP_CAMERA_OPERATION_CALLS_H_
#define VELTROP_CAMERA_OPERATION_CALLS_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrop {

class CameraCalls;

// Calls the wrapper of the operation `operation` that sets a setting to `code` and returns its
// answer; nullopt, calling nothing, when `operation` is none of those.
std::optional<int32_t> CallSetter(CameraCalls& calls, std::string_view operation, int32_t code);

// Calls the wrapper of the operation `operation` that reads one setting into the cache and
// returns its answer; nullopt, calling nothing, when `operation` is none of those.
std::optional<int32_t> CallGetter(CameraCalls& calls, std::string_view operation);

}  // namespace veltrop

#endif  // VELTROP_CAMERA_OPERATION_CALLS_H_
