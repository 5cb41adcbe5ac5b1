// The cache's copy: every number and text reaches its own place in a CameraState.
#include "camera/state_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace veltrop {
namespace {

TEST(StateCacheTest, StartsAsADefaultStateWithTheConstantZoomStep) {
  StateCache cache;
  const CameraState state = cache.State();
  EXPECT_EQ(state.cam_type_text, "UNKNOWN");
  EXPECT_EQ(state.zoom_step, 10);
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(cache.GetText(StateCache::Text::kCamType), "UNKNOWN");
}

// Distinct values everywhere, so that two members swapped in the table show.
TEST(StateCacheTest, EachMemberGoesToItsOwnPlace) {
  CameraState given;
  int32_t* const numbers[] = {
      &given.focus,           &given.connected,   &given.iso_speed,        &given.picture_count,
      &given.remaining_count, &given.status,      &given.special_function, &given.sharpness,
      &given.resolution,      &given.memory_left, &given.light_source,     &given.flash_mode,
      &given.compression,     &given.color_mode,  &given.beep_mode,        &given.battery,
      &given.audio,           &given.camera_port};
  int32_t value = 100;
  for (int32_t* number : numbers) *number = value++;
  given.id_text = "id";
  given.version_text = "version";
  given.cam_type_text = "type";
  given.maker_text = "maker";
  given.serial_text = "serial";
  given.zoom_step = 99;  // constant: not taken
  StateCache cache;
  cache.SetStateForTesting(given);
  const CameraState state = cache.State();
  EXPECT_EQ(state.focus, 100);
  EXPECT_EQ(state.status, 105);
  EXPECT_EQ(state.camera_port, 117);
  EXPECT_EQ(state.audio, 116);
  EXPECT_EQ(state.memory_left, 109);
  EXPECT_EQ(state.id_text, "id");
  EXPECT_EQ(state.version_text, "version");
  EXPECT_EQ(state.cam_type_text, "type");
  EXPECT_EQ(state.maker_text, "maker");
  EXPECT_EQ(state.serial_text, "serial");
  EXPECT_EQ(state.zoom_step, 10);
  EXPECT_EQ(cache.Get(StateCache::Number::kColorMode), 113);
  EXPECT_EQ(cache.Get(StateCache::Number::kBattery), 115);
  EXPECT_EQ(cache.GetText(StateCache::Text::kSerial), "serial");
}

// A copy taken while the camera worker writes a text is never torn (tsan checks the rest).
TEST(StateCacheTest, CopiesWhileTextsChangeAreWhole) {
  StateCache cache;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      cache.SetText(StateCache::Text::kMaker, i % 2 == 0 ? "AAAAAAAA" : "BBBBBBBBBBBBBBBB");
      cache.Set(StateCache::Number::kBattery, i);
    }
    done = true;
  });
  while (!done) {
    const std::string maker = cache.State().maker_text;
    EXPECT_TRUE(maker.empty() || maker == "AAAAAAAA" || maker == "BBBBBBBBBBBBBBBB") << maker;
  }
  writer.join();
}

}  // namespace
}  // namespace veltrop
