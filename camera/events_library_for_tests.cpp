// With camsim/olcamapi.cpp it makes libolcamapi_events.so: the simulated camera as a library
// that waits for the camera's events, as the library over libgphoto2 does. Each wait answers
// the next answer a test queued (VeltropTest_queue_wait_answer), 0 when none is left, and is
// counted (VeltropTest_waits, and VeltropTest_last_timeout the time it was given). The answer
// kBlock makes the wait last until Veltrop_cancel_call ends it (then 0), or 10 s (then kNotEnded).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "camera/operations.h"

namespace {

constexpr int32_t kBlock = 999;
constexpr int32_t kNotEnded = -999;

std::mutex mutex;
std::condition_variable ended_signal;
std::deque<int32_t> answers;
int32_t waits = 0;
int32_t last_timeout = -1;
bool ended = false;

}  // namespace

extern "C" {

int32_t Veltrop_wait_event(int32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex);
  ++waits;
  last_timeout = timeout_ms;
  if (answers.empty()) return 0;
  const int32_t answer = answers.front();
  answers.pop_front();
  if (answer != kBlock) return answer;
  const bool in_time = ended_signal.wait_for(lock, std::chrono::seconds(10), [] { return ended; });
  ended = false;
  return in_time ? 0 : kNotEnded;
}

int32_t Veltrop_cancel_call() {
  std::lock_guard<std::mutex> lock(mutex);
  ended = true;
  ended_signal.notify_all();
  return 0;
}

VELTROP_CAMERA_API void VeltropTest_queue_wait_answer(int32_t answer) {
  std::lock_guard<std::mutex> lock(mutex);
  answers.push_back(answer);
}

VELTROP_CAMERA_API int32_t VeltropTest_last_timeout() {
  std::lock_guard<std::mutex> lock(mutex);
  return last_timeout;
}

VELTROP_CAMERA_API int32_t VeltropTest_waits() {
  std::lock_guard<std::mutex> lock(mutex);
  return waits;
}

}  // extern "C"
