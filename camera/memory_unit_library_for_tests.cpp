// With camsim/olcamapi.cpp it makes libolcamapi_kib.so: the simulated camera as a library that
// tells its memory left in KiB, as the library over libgphoto2 says of itself, so that the
// binding's tests see a library with the answer and one without.
#include <cstdint>

#include "camera/operations.h"

extern "C" int32_t Veltrop_memory_left_unit() { return 1024; }
