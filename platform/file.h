// The few file operations the download needs. Every function may be called from any thread.
#ifndef VELTROP_PLATFORM_FILE_H_
#define VELTROP_PLATFORM_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrop::platform {

// Creates the file, or empties it if it exists, as a normal file open for reading and writing.
// Returns its descriptor, or -1 when it cannot be created (nothing is created then).
int CreateFileForWriting(const std::string& path);

// Closes a descriptor from CreateFileForWriting. Returns 0, or -1 when closing failed (the
// descriptor is gone either way).
int CloseFile(int fd);

// The size in bytes of the open file, or -1 when it cannot be read.
int64_t FileSize(int fd);

// Joins a directory and a file name with "/" ("./" and "a.jpg" give "./a.jpg"; "dir" and
// "a.jpg" give "dir/a.jpg"). An empty directory gives the name alone.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_FILE_H_
