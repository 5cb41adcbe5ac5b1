#include "camera/operation_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camera/operations.h"
#include "camsim/camsim.h"
#include "vocabulary/table.h"

namespace veltrop {
namespace {

class OperationCallsTest : public testing_support::CameraTest {
 protected:
  // The first library call that `call` makes, by its exported name.
  template <typename Call>
  std::string FirstOperation(Call call) {
    camsim::ClearCalls();
    call();
    const std::vector<camsim::Call> calls = camsim::Calls();
    return calls.empty() ? "" : "Cam_" + calls.front().op;
  }
  CCamera camera_;
};

// Each operation a row of the command table names is one of the library's, and calling it by
// that name calls exactly that operation first (the audio getter reads the error after it).
TEST_F(OperationCallsTest, EveryOperationOfTheTableCallsThatOperation) {
  const auto known = [](std::string_view name) {
    return std::find(camera_api::kOperationNames.begin(), camera_api::kOperationNames.end(),
                     name) != camera_api::kOperationNames.end();
  };
  for (const CommandEntry& entry : CommandTable()) {
    SCOPED_TRACE(std::string(entry.keyword) + " " + std::string(entry.reads));
    if (!entry.calls.empty()) {
      EXPECT_TRUE(known(entry.calls)) << entry.calls;
    }
    if (entry.action == Action::kCall || entry.action == Action::kNextColourMode) {
      std::optional<int32_t> result;
      EXPECT_EQ(FirstOperation([&] { result = CallSetter(camera_.calls(), entry.calls, 1); }),
                entry.calls);
      EXPECT_TRUE(result.has_value());
    }
    if (!entry.reads.empty()) {
      EXPECT_TRUE(known(entry.reads)) << entry.reads;
      std::optional<int32_t> result;
      EXPECT_EQ(FirstOperation([&] { result = CallGetter(camera_.calls(), entry.reads); }),
                entry.reads);
      EXPECT_TRUE(result.has_value());
    }
  }
}

TEST_F(OperationCallsTest, AnOperationOfAnotherKindCallsNothing) {
  for (const std::string_view name :
       {"Cam_take_pic", "Cam_get_flash_mode", "Cam_set_nothing", ""}) {
    EXPECT_EQ(FirstOperation([&] { EXPECT_FALSE(CallSetter(camera_.calls(), name, 1)); }), "")
        << name;
  }
  for (const std::string_view name : {"Cam_erase_all", "Cam_set_flash_mode", "Cam_get_id", ""}) {
    EXPECT_EQ(FirstOperation([&] { EXPECT_FALSE(CallGetter(camera_.calls(), name)); }), "") << name;
  }
}

}  // namespace
}  // namespace veltrop
