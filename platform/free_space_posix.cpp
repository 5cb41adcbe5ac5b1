#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <limits>

namespace veltrop::platform {

int64_t FreeBytes(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return -1;
  // f_bavail: the blocks left to users other than root, which is what the download may use.
  const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) *
                                   static_cast<unsigned long long>(info.f_frsize);
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(bytes > kMax ? kMax : bytes);
}

}  // namespace veltrop::platform
