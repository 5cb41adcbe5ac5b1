// Helpers for the camera tests: a fresh simulated camera per test and views of its call log.
#ifndef VELTROP_CAMERA_CAMERA_TEST_SUPPORT_H_
#define VELTROP_CAMERA_CAMERA_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camsim/camsim.h"

namespace veltrop::testing_support {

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

// Every test starts from the default simulated camera with an empty call log.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { camsim::Reset(); }
  void TearDown() override { camsim::Reset(); }
};

}  // namespace veltrop::testing_support

#endif  // VELTROP_CAMERA_CAMERA_TEST_SUPPORT_H_
