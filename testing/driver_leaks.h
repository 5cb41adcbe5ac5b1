// libgphoto2's PTP driver leaks what it had allocated for a request that fails inside it (a busy
// answer, an object it cannot read, a read past an object's announced size). AddressSanitizer's
// leak check finds it inside the driver, which is unloaded by then, so no suppression can name
// its frames: tests that stage those answers run in the other builds only.
#ifndef VELTROP_TESTING_DRIVER_LEAKS_H_
#define VELTROP_TESTING_DRIVER_LEAKS_H_

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_THE_DRIVER_LEAKS() \
  GTEST_SKIP() << "libgphoto2's PTP driver leaks on this failure path"
#else
#define SKIP_WHERE_THE_DRIVER_LEAKS() static_cast<void>(0)
#endif

#endif  // VELTROP_TESTING_DRIVER_LEAKS_H_
