// INTERVAL and BRACKET bound to remote keys, in the real program on the simulated camera.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "receiver/key_event.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

std::string KeyCode(const testkit::Frame& frame) {
  std::array<uint8_t, 8> buffer{};
  std::copy(frame.begin(), frame.end(), buffer.begin());
  buffer[0] |= 0x40;
  return std::string(MakeKeyEvent(buffer).Code());
}

class ShootingTest : public ProgramTest {
 protected:
  // The key file with one key a command, as a user writes it.
  std::string KeyFile(const std::vector<std::pair<testkit::Frame, std::string>>& keys) {
    const std::string folder = dir_.File("config");
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    std::string text;
    for (const auto& [frame, command] : keys) text += KeyCode(frame) + "\t" + command + "\n";
    WriteFile(folder + "/keys.conf", text);
    ::chmod((folder + "/keys.conf").c_str(), 0600);
    return folder + "/keys.conf";
  }
  size_t Pictures() const { return Count(Calls(), "take_pic"); }
};

// "INTERVAL 1" from a key, "INTERVAL 0" from another about 5.5 s after the first picture: six
// pictures (at 0 to 5 s), the first soon after the key, and none after the stop.
TEST_F(ShootingTest, AKeyStartsATimeLapseAndAnotherStopsItWithNoPictureAfter) {
  const testkit::Frame start = {0x0F, 0x51, 0x52, 0x53, 0x54, 0x55};
  const testkit::Frame stop = {0x0F, 0x61, 0x62, 0x63, 0x64, 0x65};
  const std::string keys = KeyFile({{start, "INTERVAL 1"}, {stop, "INTERVAL 0"}});
  Start("", "", {}, {"--remember-keys=" + keys, "--show-progress"});
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(remote_.SendFrame(start));
  ASSERT_TRUE(WaitForCall(log(), "take_pic")) << ReadFile(log());
  const auto first = std::chrono::steady_clock::now();
  EXPECT_TRUE(driver_.WaitFor("text status-text", "Time-lapse 1, next in 1 s")) << driver_.error();
  std::this_thread::sleep_until(first + std::chrono::milliseconds(5500));
  ASSERT_TRUE(remote_.SendFrame(stop));
  EXPECT_TRUE(driver_.WaitFor("text status-text",
                              "Time-lapse ended (stopped): 6 taken, 0 skipped, 0 failed"))
      << driver_.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the next slot
  EXPECT_EQ(Pictures(), 6u) << ReadFile(log());
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

// "BRACKET 3 1" from a key: three pictures, the exposure compensation back where it was.
TEST_F(ShootingTest, AKeyTakesABracketAndPutsTheCompensationBack) {
  const testkit::Frame bracket = {0x0F, 0x71, 0x72, 0x73, 0x74, 0x75};
  Start("", "", {}, {"--remember-keys=" + KeyFile({{bracket, "BRACKET 3 1"}}), "--show-progress"});
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(remote_.SendFrame(bracket));
  EXPECT_TRUE(driver_.WaitFor("text status-text",
                              "Bracket ended: 3 taken, 0 failed; exposurecompensation is 0 again"))
      << driver_.error();
  // The end is told after the last call: the log holds every step by now.
  const std::string calls = ReadFile(log());
  for (const char* value : {"-1", "0", "1"}) {
    EXPECT_NE(
        calls.find(std::string("Veltrop_set_setting exposurecompensation ") + value + " -> 0\n"),
        std::string::npos)
        << value << "\n"
        << calls;
  }
  EXPECT_EQ(Pictures(), 3u);
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

}  // namespace
}  // namespace veltrop::e2e
