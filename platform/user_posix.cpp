/*
 * Looks users up with the reentrant call, each time into a local buffer.
 */
#include "platform/user.h"

#include <pwd.h>

#include <vector>

namespace veltrop::platform {

std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // An unknown uid can also return 0, with `found` null.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

}  // namespace veltrop::platform
