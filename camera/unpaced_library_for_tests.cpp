// With camsim/olcamapi.cpp it makes libolcamapi_unpaced.so: the simulated camera as a library
// that needs no pauses between its calls, as the library over libgphoto2 says of itself, so
// that the download's tests see both kinds.
#include <cstdint>

#include "camera/operations.h"

extern "C" int32_t Veltrop_needs_no_pauses() { return 1; }
