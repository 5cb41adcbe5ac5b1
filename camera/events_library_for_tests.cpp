// With camsim/olcamapi.cpp it makes libolcamapi_events.so: the simulated camera as a library
// that waits for the camera's events, as the library over libgphoto2 does. Each wait answers
// the next answer a test queued (VeltropTest_queue_wait_answer), 0 when none is left, and is
// counted (VeltropTest_waits).
#include <cstdint>
#include <deque>
#include <mutex>

#include "camera/operations.h"

namespace {

std::mutex mutex;
std::deque<int32_t> answers;
int32_t waits = 0;

}  // namespace

extern "C" {

int32_t Veltrop_wait_event(int32_t) {
  std::lock_guard<std::mutex> lock(mutex);
  ++waits;
  if (answers.empty()) return 0;
  const int32_t answer = answers.front();
  answers.pop_front();
  return answer;
}

VELTROP_CAMERA_API void VeltropTest_queue_wait_answer(int32_t answer) {
  std::lock_guard<std::mutex> lock(mutex);
  answers.push_back(answer);
}

VELTROP_CAMERA_API int32_t VeltropTest_waits() {
  std::lock_guard<std::mutex> lock(mutex);
  return waits;
}

}  // extern "C"
