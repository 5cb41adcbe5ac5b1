// Who a user is, for messages that name the owner of a file or a socket.
#ifndef VELTROP_PLATFORM_USER_H_
#define VELTROP_PLATFORM_USER_H_

#include <sys/types.h>

#include <string>

namespace veltrop::platform {

// The login name of `uid`, or "uid N" when the system knows none. Any thread.
std::string UserName(uid_t uid);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_USER_H_
