// How much room a folder's file system has left for this user.
//
// Threads: any.
#ifndef VELTROP_PLATFORM_FREE_SPACE_H_
#define VELTROP_PLATFORM_FREE_SPACE_H_

#include <cstdint>
#include <string>

namespace veltrop::platform {

// The bytes an unprivileged user may still write on the file system that holds `folder`; -1
// when it cannot be told (no such folder, no answer).
int64_t FreeBytes(const std::string& folder);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_FREE_SPACE_H_
