// Helpers for the camera tests: a fresh simulated camera per test and views of its call log.
#ifndef VELTROP_CAMERA_CAMERA_TEST_SUPPORT_H_
#define VELTROP_CAMERA_CAMERA_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camsim/camsim.h"

namespace veltrop::testing_support {

// `size` bytes counting up from `fill` in a cycle of 7, so that a shifted or cut copy differs.
inline std::vector<uint8_t> Bytes(char fill, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(fill + i % 7);
  return bytes;
}

// The whole content of the file at `path` (empty when it cannot be read).
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The library operations of CameraCalls::RefreshAll, in the order it makes them.
inline const std::vector<std::string> kRefreshAllCalls = {"get_audio",
                                                          "error",
                                                          "get_battery_status",
                                                          "get_beep_mode",
                                                          "get_focus",
                                                          "get_focal_length",
                                                          "get_id",
                                                          "get_cam_type",
                                                          "get_version",
                                                          "get_maker",
                                                          "get_serial_no",
                                                          "get_memory_info",
                                                          "get_picture_count",
                                                          "get_remaining_count",
                                                          "get_iso_speed_ratings",
                                                          "get_compression",
                                                          "get_sharpness",
                                                          "get_resolution",
                                                          "get_flash_mode",
                                                          "get_cgain",
                                                          "get_special_function",
                                                          "get_color_mode",
                                                          "get_light_source",
                                                          "get_datablock_size",
                                                          "get_digital_zoom"};

// The operation names of the call log, in order.
inline std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const camsim::Call& call : camsim::Calls()) names.push_back(call.op);
  return names;
}

// The calls of one operation, in order.
inline std::vector<camsim::Call> CallsOf(const std::string& op) {
  std::vector<camsim::Call> calls;
  for (const camsim::Call& call : camsim::Calls()) {
    if (call.op == op) calls.push_back(call);
  }
  return calls;
}

// Changes `camera`'s cached state through `change`, for a test that starts from given values.
template <typename Change>
void ChangeState(CCamera& camera, Change change) {
  CameraState state = camera.State();
  change(state);
  camera.cache().SetStateForTesting(state);
}

// Every test starts from the default simulated camera with an empty call log.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { camsim::Reset(); }
  void TearDown() override { camsim::Reset(); }
};

}  // namespace veltrop::testing_support

#endif  // VELTROP_CAMERA_CAMERA_TEST_SUPPORT_H_
