// The simulated camera tells its memory left in KiB, as the library for real cameras does, and
// says so through the program's optional export: --readable-values then shows it in KB, MB or GB
// for either library.
#include <cstdint>

#include "camera/operations.h"

extern "C" int32_t Veltrop_memory_left_unit() { return 1024; }
