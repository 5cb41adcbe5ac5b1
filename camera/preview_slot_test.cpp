// The preview slot: bytes reach the sink set now, and none once it is replaced.
#include "camera/preview_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace veltrop {
namespace {

TEST(PreviewSlotTest, BytesReachTheSinkSetNowAndNoneWithout) {
  PreviewSlot slot;
  EXPECT_FALSE(slot.HasSink());
  EXPECT_FALSE(slot.Deliver({1, 2, 3}));
  std::vector<std::vector<uint8_t>> got;
  slot.Set([&got](std::vector<uint8_t> bytes) { got.push_back(std::move(bytes)); });
  EXPECT_TRUE(slot.HasSink());
  EXPECT_TRUE(slot.Deliver({4, 5}));
  slot.Set(nullptr);
  EXPECT_FALSE(slot.Deliver({6}));
  EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{4, 5}}));
}

// Once Set returns, the previous sink is not running and is never called again, whatever
// another thread delivers meanwhile.
TEST(PreviewSlotTest, AReplacedSinkIsNeverCalledAfterSetReturns) {
  PreviewSlot slot;
  std::atomic<bool> replaced{false};
  std::atomic<int> late{0};
  std::atomic<bool> stop{false};
  slot.Set([&](std::vector<uint8_t>) {
    if (replaced) ++late;
  });
  std::thread worker([&] {
    while (!stop) slot.Deliver({1});
  });
  std::this_thread::yield();
  slot.Set([](std::vector<uint8_t>) {});
  replaced = true;
  stop = true;
  worker.join();
  EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace veltrop
