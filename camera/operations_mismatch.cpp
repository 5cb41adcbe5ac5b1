// Must not compile: a camera library that defines an operation with its arguments swapped.
// The test camera_api_rejects_a_mismatched_definition builds it and expects the compiler to
// refuse the definition.
#include "camera/operations.h"

extern "C" int32_t Cam_get_picture_info(void* record, int32_t index) {
  return record == nullptr ? index : 0;
}
