// The real program with the camera's own settings: --set and --list-settings at start-up, and
// SET and STEP bound to remote keys, with their outcomes on the status line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "receiver/key_event.h"
#include "testing/ptpip/camera_process.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

// Each test starts the program as a child process and judges it from outside: by its output and
// exit status, by the status line, and by what reached the camera. The simulated camera leaves its
// calls in a log file, while the camera process of the last test is asked for its property values.
// Runs that end by themselves are waited for first and read afterwards. The key test instead keeps
// the window open, sends frames one at a time and waits for the effect of each before the next.
std::string Stdout(const std::string& output_dir) { return ReadFile(output_dir + "/stdout"); }

// Waits until the camera's call log holds `line`.
::testing::AssertionResult Logged(const std::string& log, const std::string& line) {
  // Polls because another process writes the log: 3000 rounds of 20 ms give it at least 60 s. The
  // whole file is searched each time, so a line left by an earlier step would match at once; wait
  // only for lines no earlier step logs.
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
  // Fragments rather than whole lines: the f-number choices are checked at their start and at
  // their end, leaving the middle open. A closing newline in a fragment also pins the end of the
  // line.
  for (const char* line :
       {"f-number=f/8  [choice: f/2.8 | f/3.2 | f/3.5 | f/4 |", "| f/14 | f/16]\n",
        "shutterspeed=1/250 s  [choice: 1/4000 s |", "iso=Auto  [choice: Auto | 100 | 200 | 400]\n",
        "batterylevel=87%  [read-only]\n"}) {
    EXPECT_NE(listed.find(line), std::string::npos) << line << "\n" << listed;
  }
  const std::string log = ReadFile(this->log());
  // The positions in the log stand for the order of the calls. npos is the largest size_t, so a
  // missing shutterspeed call would pass the less-than check below; the two npos checks rule that
  // out.
  const size_t f_number = log.find("Veltrop_set_setting f-number f/8 -> 0\n");
  const size_t shutter = log.find("Veltrop_set_setting shutterspeed 1/250 s -> 0\n");
  EXPECT_NE(f_number, std::string::npos) << log;
  EXPECT_NE(shutter, std::string::npos) << log;
  EXPECT_LT(f_number, shutter) << log;
  EXPECT_TRUE(run_->MessageBoxes().empty());
}

TEST_F(ProgramTest, ASetTheCameraDoesNotOfferEndsTheStartAndSetsNothing) {
  // A good value comes first on purpose: f/8 must not be set either when a later --set is refused.
  // Both refusals are expected on stderr, so checking goes on past the first.
  Start("", "", {}, {"--set", "f-number=f/8", "--set", "f-number=f/1.2", "--set", "zoom=4"});
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << run_->Stderr();
  EXPECT_TRUE(ExitedWith(status, 1)) << run_->Stderr();
  EXPECT_NE(run_->Stderr().find("f-number: the camera offers f/2.8 ... f/16, not f/1.2"),
            std::string::npos)
      << run_->Stderr();
  EXPECT_NE(run_->Stderr().find("zoom: the camera has no such setting"), std::string::npos)
      << run_->Stderr();
  // Searches for the bare call name, so a set of any setting to any value fails the test.
  EXPECT_EQ(ReadFile(log()).find("Veltrop_set_setting"), std::string::npos) << ReadFile(log());
}

// Keys bound to SET and STEP in the key file, as a user writes them by hand.
TEST_F(ProgramTest, SetAndStepKeysChangeTheSettingAndTheStatusLineNamesTheValue) {
  // The steps below pick the first three by index, so their order matters. The two fnumber keys
  // are never sent; they are there for the message at loading.
  const std::vector<std::pair<testkit::Frame, std::string>> keys = {
      {{0x0F, 0x21, 0x22, 0x23, 0x24, 0x25}, "SET f-number f/5.6"},
      {{0x0F, 0x31, 0x32, 0x33, 0x34, 0x35}, "STEP shutterspeed -1"},
      {{0x0F, 0x41, 0x42, 0x43, 0x44, 0x45}, "SET f-number f/1.2"},
      {{0x0F, 0x51, 0x52, 0x53, 0x54, 0x55}, "SET fnumber f/4"},
      {{0x0F, 0x61, 0x62, 0x63, 0x64, 0x65}, "STEP fnumber +1"},
  };
  // Turns a frame into the code text the key file uses: zero-padded to 8 bytes, with bit 0x40 set
  // in the first, so 0x0F becomes 0x4F. A frame longer than 8 bytes would overrun the buffer.
  const auto code = [](const testkit::Frame& frame) {
    std::array<uint8_t, 8> buffer{};
    std::copy(frame.begin(), frame.end(), buffer.begin());
    buffer[0] |= 0x40;
    return std::string(MakeKeyEvent(buffer).Code());
  };
  const std::string folder = dir_.File("config");
  // The modes are set outright with chmod, here and on the file, so the umask of the test run does
  // not decide them.
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  std::string text;
  for (const auto& [frame, command] : keys) text += code(frame) + "\t" + command + "\n";
  WriteFile(folder + "/keys.conf", text);
  ::chmod((folder + "/keys.conf").c_str(), 0600);

  Start("", "", {}, {"--remember-keys=" + folder + "/keys.conf", "--show-progress"});
  ASSERT_TRUE(WindowUp());
  // Every line loaded: none was skipped; what the camera does not offer is told once a setting.
  const std::string told = run_->Stderr();
  EXPECT_EQ(told.find("skipped"), std::string::npos) << told;
  const std::string unknown =
      "A key bound to SET or STEP fnumber changes nothing: fnumber: the camera has no such "
      "setting.";
  const std::string not_offered =
      "A key bound to SET or STEP f-number changes nothing: f-number: the camera offers f/2.8 ... "
      "f/16, not f/1.2.";
  EXPECT_NE(told.find(unknown), std::string::npos) << told;
  // First and last match at the same place means one occurrence, though two keys name fnumber.
  // Both would also be equal at npos, hence the check before.
  EXPECT_EQ(told.find(unknown), told.rfind(unknown)) << told;
  EXPECT_NE(told.find(not_offered), std::string::npos) << told;

  ASSERT_TRUE(remote_.SendFrame(keys[0].first));
  EXPECT_TRUE(Logged(log(), "Veltrop_set_setting f-number f/5.6 -> 0\n"));
  EXPECT_TRUE(driver_.WaitFor("text status-text", "f-number f/5.6")) << driver_.error();

  // The step reaches the camera as an ordinary set with the value already worked out, here 1/160
  // s.
  ASSERT_TRUE(remote_.SendFrame(keys[1].first));
  EXPECT_TRUE(Logged(log(), "Veltrop_set_setting shutterspeed 1/160 s -> 0\n"));
  EXPECT_TRUE(driver_.WaitFor("text status-text", "shutterspeed 1/160 s")) << driver_.error();

  ASSERT_TRUE(remote_.SendFrame(keys[2].first));
  EXPECT_TRUE(
      driver_.WaitFor("text status-text", "f-number: the camera offers f/2.8 ... f/16, not f/1.2"))
      << driver_.error();
  // Absence proves something only once the key has been handled, which the wait for the refusal on
  // the status line ensures.
  EXPECT_EQ(ReadFile(log()).find("Veltrop_set_setting f-number f/1.2"), std::string::npos);
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

// The same through the camera library for real cameras over libgphoto2's PTP driver: names and
// values are libgphoto2's, and a bare number that is none of the choices is refused, where the
// command-line peer would take it for a position among them.
TEST_F(ProgramTest, SetAndListSettingsReachARealCamerasProperties) {
  // One camera process serves both runs below, so its values and call counts carry over from the
  // first to the second.
  ptpip::CameraProcess camera(PTPIP_CAMERA, {"--empty"});
  ASSERT_TRUE(camera.ok());
  const std::map<std::string, std::optional<std::string>> env = {
      {"VELTROP_CAMERA", "gphoto"},
      {"CAMLIBS", PTP_DRIVER_DIR},
      {"IOLIBS", PTPIP_IOLIBS_DIR},
      {"VELTROP_GPHOTO_PORT", camera.port()},
      {"VELTROP_GPHOTO_MODEL", "PTP/IP Camera"},
      {"VELTROP_GPHOTO_LOG", std::nullopt},
      {"VELTROP_GPHOTO_SPOOL", dir_.File("spool")}};
  Start("", "", env, {"--set", "shutterspeed=1"});
  std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << run_->Stderr();
  EXPECT_TRUE(ExitedWith(status, 1)) << run_->Stderr();
  EXPECT_NE(run_->Stderr().find("shutterspeed: the camera offers 0.0010s ... 30.0000s, not 1"),
            std::string::npos)
      << run_->Stderr();
  // The camera holds the time in units of 0.0001 s: 80 is 0.0080 s, still its value from before
  // the run. The count of 0 shows that the refusal came before any set was sent.
  EXPECT_EQ(camera.Send("property=shutterspeed"), "80");
  EXPECT_EQ(camera.Send("count=SetDevicePropValue"), "0");

  Start("", "", env,
        {"--set", "f-number=f/5.6", "--set", "shutterspeed=0.0020s", "--list-settings"});
  status = run_->WaitForExit();
  ASSERT_TRUE(status) << run_->Stderr();
  EXPECT_TRUE(ExitedWith(status, 0)) << run_->Stderr();
  // Read back from the camera itself in its raw units: f/5.6 is 560, in hundredths, and 0.0020 s
  // is 20.
  EXPECT_EQ(camera.Send("property=f-number"), "560");
  EXPECT_EQ(camera.Send("property=shutterspeed"), "20");
  const std::string listed = Stdout(output());
  for (const char* line :
       {"f-number=f/5.6  [choice: f/2.8 | f/3.2 |",
        "shutterspeed=0.0020s  [choice: 0.0010s | 0.0020s |",
        "exposurecompensation=0  [choice: -3 | -2.667 |", "batterylevel=87%  [read-only]\n"}) {
    EXPECT_NE(listed.find(line), std::string::npos) << line << "\n" << listed;
  }
}

}  // namespace
}  // namespace veltrop::e2e
