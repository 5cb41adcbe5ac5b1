// The simulated camera's record of calls: whole for a test that asks for it, bounded otherwise.
#include <gtest/gtest.h>

#include <cstdint>

#include "camsim/camsim.h"
#include "camsim/state.h"
#include "platform/dynamic_library.h"

namespace camsim {
namespace {

class CallRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = veltrop::platform::LoadLibraryByName("Olcamapi.dll");
    ASSERT_NE(library_, nullptr);
    size_ = reinterpret_cast<int32_t (*)(int32_t)>(
        veltrop::platform::LookUpExport(library_, "Cam_get_picture_size"));
    ASSERT_NE(size_, nullptr);
  }
  void TearDown() override {
    Reset();
    if (library_ != nullptr) veltrop::platform::UnloadLibrary(library_);
  }
  void* library_ = nullptr;
  int32_t (*size_)(int32_t) = nullptr;
};

// A program on the simulated camera, which no test watches, keeps only the newest calls.
TEST_F(CallRecordTest, WithoutATestAskingOnlyTheNewestCallsAreKept) {
  {
    internal::Camera& camera = internal::Camera::Instance();
    veltrop::platform::MutexLock lock(camera.mu);
    camera.state = internal::DefaultState();  // as the program's process starts
  }
  const int32_t calls = 3 * static_cast<int32_t>(internal::kUnaskedCallRecord);
  for (int32_t i = 0; i < calls; ++i) size_(i % 12 + 1);
  const std::vector<Call> kept = Calls();
  ASSERT_EQ(kept.size(), internal::kUnaskedCallRecord);
  EXPECT_EQ(kept.back().args, std::vector<int32_t>{(calls - 1) % 12 + 1});
}

TEST_F(CallRecordTest, OnceATestAsksEveryCallIsKept) {
  for (const bool by_reset : {true, false}) {
    SCOPED_TRACE(by_reset ? "Reset" : "ClearCalls");
    {
      internal::Camera& camera = internal::Camera::Instance();
      veltrop::platform::MutexLock lock(camera.mu);
      camera.state = internal::DefaultState();
    }
    if (by_reset) {
      Reset();
    } else {
      ClearCalls();
    }
    const size_t calls = 3 * internal::kUnaskedCallRecord;
    for (size_t i = 0; i < calls; ++i) size_(1);
    EXPECT_EQ(Calls().size(), calls);
  }
}

}  // namespace
}  // namespace camsim
