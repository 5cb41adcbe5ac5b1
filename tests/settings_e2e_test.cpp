// The real program with the camera's own settings: --set and --list-settings at start-up, and
// SET and STEP bound to remote keys, with their outcomes on the status line.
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

std::string Stdout(const std::string& output_dir) { return ReadFile(output_dir + "/stdout"); }

// Waits until the camera's call log holds `line`.
::testing::AssertionResult Logged(const std::string& log, const std::string& line) {
  for (int i = 0; i < 3000; ++i) {
    if (ReadFile(log).find(line) != std::string::npos) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ::testing::AssertionFailure() << "not in the call log: " << line << "\n" << ReadFile(log);
}

TEST_F(ProgramTest, SetAppliesSettingsInOrderAndListSettingsPrintsThemAndEnds) {
  Start("", "", {}, {"--set", "f-number=f/8", "--set", "shutterspeed=1/250 s", "--list-settings"});
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << run_->Stderr();
  EXPECT_TRUE(ExitedWith(status, 0)) << run_->Stderr();
  const std::string listed = Stdout(output());
  for (const char* line :
       {"f-number=f/8  [choice: f/2.8 | f/3.2 | f/3.5 | f/4 |", "| f/14 | f/16]\n",
        "shutterspeed=1/250 s  [choice: 1/4000 s |", "iso=Auto  [choice: Auto | 100 | 200 | 400]\n",
        "batterylevel=87%  [read-only]\n"}) {
    EXPECT_NE(listed.find(line), std::string::npos) << line << "\n" << listed;
  }
  const std::string log = ReadFile(this->log());
  const size_t f_number = log.find("Veltrop_set_setting f-number f/8 -> 0\n");
  const size_t shutter = log.find("Veltrop_set_setting shutterspeed 1/250 s -> 0\n");
  EXPECT_NE(f_number, std::string::npos) << log;
  EXPECT_NE(shutter, std::string::npos) << log;
  EXPECT_LT(f_number, shutter) << log;
  EXPECT_TRUE(run_->MessageBoxes().empty());
}

TEST_F(ProgramTest, ASetTheCameraDoesNotOfferEndsTheStartAndSetsNothing) {
  Start("", "", {}, {"--set", "f-number=f/8", "--set", "f-number=f/1.2", "--set", "zoom=4"});
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << run_->Stderr();
  EXPECT_TRUE(ExitedWith(status, 1)) << run_->Stderr();
  EXPECT_NE(run_->Stderr().find("f-number: the camera offers f/2.8 ... f/16, not f/1.2"),
            std::string::npos)
      << run_->Stderr();
  EXPECT_NE(run_->Stderr().find("zoom: the camera has no such setting"), std::string::npos)
      << run_->Stderr();
  EXPECT_EQ(ReadFile(log()).find("Veltrop_set_setting"), std::string::npos) << ReadFile(log());
}

// Keys bound to SET and STEP in the key file, as a user writes them by hand.
TEST_F(ProgramTest, SetAndStepKeysChangeTheSettingAndTheStatusLineNamesTheValue) {
  const std::vector<std::pair<testkit::Frame, std::string>> keys = {
      {{0x0F, 0x21, 0x22, 0x23, 0x24, 0x25}, "SET f-number f/5.6"},
      {{0x0F, 0x31, 0x32, 0x33, 0x34, 0x35}, "STEP shutterspeed -1"},
      {{0x0F, 0x41, 0x42, 0x43, 0x44, 0x45}, "SET f-number f/1.2"},
  };
  const auto code = [](const testkit::Frame& frame) {
    std::array<uint8_t, 8> buffer{};
    std::copy(frame.begin(), frame.end(), buffer.begin());
    buffer[0] |= 0x40;
    return std::string(MakeKeyEvent(buffer).Code());
  };
  const std::string folder = dir_.File("config");
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  std::string text;
  for (const auto& [frame, command] : keys) text += code(frame) + "\t" + command + "\n";
  WriteFile(folder + "/keys.conf", text);
  ::chmod((folder + "/keys.conf").c_str(), 0600);

  Start("", "", {}, {"--remember-keys=" + folder + "/keys.conf", "--show-progress"});
  ASSERT_TRUE(WindowUp());
  // Every line loaded: none was skipped.
  EXPECT_EQ(run_->Stderr().find("skipped"), std::string::npos) << run_->Stderr();

  ASSERT_TRUE(remote_.SendFrame(keys[0].first));
  EXPECT_TRUE(Logged(log(), "Veltrop_set_setting f-number f/5.6 -> 0\n"));
  EXPECT_TRUE(driver_.WaitFor("text status-text", "f-number f/5.6")) << driver_.error();

  ASSERT_TRUE(remote_.SendFrame(keys[1].first));
  EXPECT_TRUE(Logged(log(), "Veltrop_set_setting shutterspeed 1/160 s -> 0\n"));
  EXPECT_TRUE(driver_.WaitFor("text status-text", "shutterspeed 1/160 s")) << driver_.error();

  ASSERT_TRUE(remote_.SendFrame(keys[2].first));
  EXPECT_TRUE(
      driver_.WaitFor("text status-text", "f-number: the camera offers f/2.8 ... f/16, not f/1.2"))
      << driver_.error();
  EXPECT_EQ(ReadFile(log()).find("Veltrop_set_setting f-number f/1.2"), std::string::npos);
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

}  // namespace
}  // namespace veltrop::e2e
