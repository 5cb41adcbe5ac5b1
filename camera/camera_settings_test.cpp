// SET and STEP through the camera's settings channel: on the simulated camera, and through the
// library for real cameras over libgphoto2's own PTP driver on the simulated PTP/IP camera.
#include "camera/camera_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camsim/camsim.h"
#include "testing/ptpip/camera_process.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

using Kind = SettingOutcome::Kind;
using testing_support::CallsOf;

// Drives SET and STEP through CCamera against the simulator, whose state and call log the tests
// read directly.
class SimulatedSettingsTest : public testing_support::CameraTest {
 protected:
  // Runs `command` on the camera worker's path; what the settings channel did.
  SettingOutcome Run(const std::string& command) {
    // Execute runs on the test's own thread, so the outcome can be read as soon as it returns.
    // Only SET and STEP replace it; after another command this would return an older outcome.
    camera_.Execute(command);
    return camera_.settings().LastOutcome();
  }
  CCamera camera_;
};

TEST_F(SimulatedSettingsTest, SetAndStepChangeOnlyWhatTheCameraOffers) {
  EXPECT_EQ(camsim::GetSetting("f-number"), "f/4");  // the defaults
  EXPECT_EQ(camsim::GetSetting("shutterspeed"), "1/125 s");
  struct Case {
    const char* command;
    Kind kind;
    const char* setting;  // its value afterwards
    const char* value;
  };
  // The cases build on each other, so their order matters. The shutter speed goes 1/250, one place
  // back to 1/320, then two places on to 1/200, which the later refused SET must leave alone; the
  // aperture stays at f/16 once +100 has stopped at the end.
  const Case cases[] = {
      {"SET f-number f/5.6", Kind::kSet, "f-number", "f/5.6"},
      // The rest of the line is the value, spaces and all.
      {"SET shutterspeed 1/250 s", Kind::kSet, "shutterspeed", "1/250 s"},
      {"STEP shutterspeed -1", Kind::kSet, "shutterspeed", "1/320 s"},
      {"STEP shutterspeed +2", Kind::kSet, "shutterspeed", "1/200 s"},
      {"STEP f-number +100", Kind::kSet, "f-number", "f/16"},
      {"STEP f-number +1", Kind::kAtEnd, "f-number", "f/16"},  // never wraps
      {"SET f-number f/1.2", Kind::kNotOffered, "f-number", "f/16"},
      // A bare number that is no choice is not taken for a position among them.
      {"SET f-number 1", Kind::kNotOffered, "f-number", "f/16"},
      {"SET f-number F/16", Kind::kNotOffered, "f-number", "f/16"},  // byte for byte
      {"SET shutterspeed 1/250  s", Kind::kNotOffered, "shutterspeed", "1/200 s"},
      {"SET fnumber f/4", Kind::kUnknown, "f-number", "f/16"},
      {"SET batterylevel 50%", Kind::kReadOnly, "batterylevel", "87%"},
      {"STEP batterylevel +1", Kind::kReadOnly, "batterylevel", "87%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Empties the call log so that the set_setting count below belongs to this command alone.
    camsim::ClearCalls();
    const SettingOutcome outcome = Run(c.command);
    EXPECT_EQ(outcome.kind, c.kind);
    // Read from the simulator and not from the outcome, so the check holds even if the outcome
    // were filled in wrongly.
    EXPECT_EQ(camsim::GetSetting(c.setting), c.value);
    // Sent only when the camera offers it, and then read back.
    EXPECT_EQ(CallsOf("set_setting").size(), c.kind == Kind::kSet ? 1u : 0u);
    // Compared only for accepted changes: in the kUnknown case the row checks f-number while the
    // command named another setting, so the outcome has no value to match.
    if (c.kind == Kind::kSet) {
      EXPECT_EQ(outcome.value, c.value);
    }
  }
  // A refusal still carries the full list of choices, so a caller can show what would have been
  // accepted, along with the text that was asked for.
  const SettingOutcome refused = Run("SET f-number f/1.2");
  EXPECT_EQ(refused.offered.choices.front(), "f/2.8");
  EXPECT_EQ(refused.offered.choices.back(), "f/16");
  EXPECT_EQ(refused.asked, "f/1.2");
}

TEST_F(SimulatedSettingsTest, TheCallLogNamesTheSettingAndValue) {
  camsim::ClearCalls();
  Run("SET exposurecompensation -0.333");
  const std::vector<camsim::Call> sets = CallsOf("set_setting");
  ASSERT_EQ(sets.size(), 1u);
  // The name comes first, then the value as it was sent.
  EXPECT_EQ(sets[0].texts, (std::vector<std::string>{"exposurecompensation", "-0.333"}));
  EXPECT_EQ(sets[0].result, 0);
}

// Crosses the two routes in both directions: a SET is read through the simulator's numeric value
// (400 is 3), and the numeric commands are read back through the settings channel (ISO 1 is "100",
// LSRC 3 is "Tungsten").
TEST_F(SimulatedSettingsTest, IsoAndWhiteBalanceShareTheirStateWithTheCommands) {
  Run("SET iso 400");
  EXPECT_EQ(camsim::GetValue("iso"), 3);
  camera_.Execute("ISO 1");
  SettingValue iso;
  ASSERT_EQ(camera_.settings().Get("iso", &iso), 0);
  EXPECT_EQ(iso.value, "100");
  camera_.Execute("LSRC 3");
  SettingValue white;
  ASSERT_EQ(camera_.settings().Get("whitebalance", &white), 0);
  EXPECT_EQ(white.value, "Tungsten");
}

TEST_F(SimulatedSettingsTest, ACameraRefusalIsToldWithWhatTheCameraHolds) {
  // Only the write fails; reads still work, so the outcome must show f/4, which the camera holds,
  // and not the f/8 that was asked for.
  camsim::SetFailure("set_setting", -7);
  const SettingOutcome outcome = Run("SET f-number f/8");
  EXPECT_EQ(outcome.kind, Kind::kRefused);
  EXPECT_EQ(outcome.result, -7);
  EXPECT_EQ(outcome.value, "f/4");
}

TEST_F(SimulatedSettingsTest, TheListingHasTheCamerasGroupsAndKinds) {
  std::vector<SettingInfo> list;
  ASSERT_EQ(camera_.settings().List(&list), 0);
  // Guards the list[0] and list.back() accesses below, which would be undefined on an empty list.
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0],
            (SettingInfo{"f-number", "Aperture", "Capture Settings", SettingKind::kChoice}));
  EXPECT_EQ(list.back().kind, SettingKind::kReadOnly);
}

// Uses no fixture, because it needs a camera built on a different library, one that binds but has
// no settings channel.
TEST(SettingsWithoutChannelTest, ALibraryWithoutTheChannelSendsNothing) {
  camsim::Reset();
  CCamera camera("Olcamapi_partial.dll");
  ASSERT_TRUE(camera.IsBound());
  EXPECT_FALSE(camera.settings().Available());
  camera.Execute("SET f-number f/5.6");
  EXPECT_EQ(camera.settings().LastOutcome().kind, Kind::kNoChannel);
  EXPECT_EQ(camsim::GetSetting("f-number"), "f/4");
  std::vector<SettingInfo> list;
  EXPECT_EQ(camera.settings().List(&list), camera_api::kNoSuchSetting);
}

// The library for real cameras under libgphoto2's PTP driver: the camera's own properties.
class PtpSettingsTest : public ::testing::Test {
 protected:
  // Order matters: the camera process must be running before its port can be put in the
  // environment, and the environment must be complete before the library is loaded and connects.
  // The ASSERTs end the setup at the first step that fails.
  void SetUp() override {
    camera_ =
        std::make_unique<ptpip::CameraProcess>(PTPIP_CAMERA, std::vector<std::string>{"--empty"});
    ASSERT_TRUE(camera_->ok());
    ::setenv("CAMLIBS", PTP_DRIVER_DIR, 1);
    ::setenv("IOLIBS", PTPIP_IOLIBS_DIR, 1);
    ::setenv("VELTROP_GPHOTO_PORT", camera_->port().c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);
    ::setenv("VELTROP_GPHOTO_SPOOL", dir_.File("spool").c_str(), 1);
    library_ = std::make_unique<CCamera>("Olcamapi_gphoto.dll");
    ASSERT_TRUE(library_->IsBound());
    ASSERT_EQ(library_->Connect(160), 0);
  }
  void TearDown() override {
    // Released first, while the camera process is still running and the variables are still set;
    // the variables are then removed so that later tests in this process do not inherit them.
    library_.reset();
    for (const char* name : {"CAMLIBS", "IOLIBS", "VELTROP_GPHOTO_PORT", "VELTROP_GPHOTO_MODEL",
                             "VELTROP_GPHOTO_SPOOL"}) {
      ::unsetenv(name);
    }
  }
  // Asks the simulated camera itself, bypassing the library under test. A missing answer is
  // recorded as a failure and returned as an empty string, so the test goes on.
  std::string Camera(const std::string& command) {
    const std::optional<std::string> answer = camera_->Send(command);
    EXPECT_TRUE(answer) << command << ": " << camera_->error();
    return answer.value_or("");
  }
  SettingOutcome Run(const std::string& command) {
    library_->Execute(command);
    return library_->settings().LastOutcome();
  }

  // Members are destroyed in reverse order, so the directory that holds the spool goes last, after
  // the camera process.
  testkit::TempDir dir_;
  std::unique_ptr<ptpip::CameraProcess> camera_;
  std::unique_ptr<CCamera> library_;
};

TEST_F(PtpSettingsTest, SetFNumberReachesTheCamerasProperty) {
  const SettingOutcome outcome = Run("SET f-number f/5.6");
  EXPECT_EQ(outcome.kind, Kind::kSet);
  EXPECT_EQ(outcome.value, "f/5.6");
  // The property holds the f-number times 100, so f/5.6 is 560.
  EXPECT_EQ(Camera("property=f-number"), "560");
}

TEST_F(PtpSettingsTest, StepShutterSpeedStopsAtTheShortestTime) {
  EXPECT_EQ(Camera("property=shutterspeed"), "80");  // 1/125 s in tenths of a millisecond
  // Starting from 80, each step moves to the next shorter time: 40, 20, then 10, which is 1 ms.
  // The fourth step finds no shorter one and must leave 10 in place.
  const std::vector<std::pair<const char*, Kind>> steps = {
      {"40", Kind::kSet}, {"20", Kind::kSet}, {"10", Kind::kSet}, {"10", Kind::kAtEnd}};
  for (const auto& [property, kind] : steps) {
    const std::string sets_before = Camera("count=SetDevicePropValue");
    EXPECT_EQ(Run("STEP shutterspeed -1").kind, kind);
    EXPECT_EQ(Camera("property=shutterspeed"), property);
    // At the end nothing more is sent.
    EXPECT_EQ(Camera("count=SetDevicePropValue") == sets_before, kind == Kind::kAtEnd);
  }
  EXPECT_EQ(library_->settings().LastOutcome().value, "0.0010s");
}

TEST_F(PtpSettingsTest, WhatTheCameraDoesNotOfferIsNeverSent) {
  // Covers values missing from the choices, a read-only setting by both SET and STEP, and a name
  // the camera does not have.
  for (const char* command : {"SET f-number f/1.2", "SET f-number 6", "SET batterylevel 50%",
                              "SET nosuchsetting 1", "STEP batterylevel +1"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(Run(command).sent());
  }
  // The camera's own count confirms that nothing arrived, whatever the outcomes claim.
  EXPECT_EQ(Camera("count=SetDevicePropValue"), "0");
  EXPECT_EQ(Camera("property=f-number"), "400");
}

// A choice is its text: "1" is +1 EV; "+1", no choice, is never taken for the second choice.
TEST_F(PtpSettingsTest, AChoiceIsTakenByItsTextNeverByItsPosition) {
  // Choices are compared as text, so "+1" does not match "1" although both read as the same
  // number. The property staying at 0 shows that nothing was sent.
  EXPECT_EQ(Run("SET exposurecompensation +1").kind, Kind::kNotOffered);
  EXPECT_EQ(Camera("property=exposurecompensation"), "0");
  EXPECT_EQ(Run("SET exposurecompensation 1").kind, Kind::kSet);
  // The property counts thousandths of an EV: "1" becomes 1000 and "-0.333" becomes -333.
  EXPECT_EQ(Camera("property=exposurecompensation"), "1000");
  EXPECT_EQ(Run("SET exposurecompensation -0.333").kind, Kind::kSet);
  EXPECT_EQ(Camera("property=exposurecompensation"), "-333");
}

TEST_F(PtpSettingsTest, ARangeStepsByItsStepAndTakesOnlyNumbersOnIt) {
  Camera("exposurebias=range");  // libgphoto2 names the range by its code
  // One step up from 0 gives 500, so the grid runs in steps of 500 from the bottom at -3000.
  EXPECT_EQ(Run("STEP 5010 +1").kind, Kind::kSet);
  EXPECT_EQ(Camera("property=exposurecompensation"), "500");
  // From 500, which is 7 steps above the bottom, -100 is clamped to step 0, giving -3000.
  EXPECT_EQ(Run("STEP 5010 -100").value, "-3000");
  // 250 lies 6.5 steps above -3000 and is refused; 1000 lies 8 steps above it and is taken.
  EXPECT_EQ(Run("SET 5010 250").kind, Kind::kNotOffered);  // off the step grid
  EXPECT_EQ(Run("SET 5010 1000").kind, Kind::kSet);
  EXPECT_EQ(Camera("property=exposurecompensation"), "1000");
}

}  // namespace
}  // namespace veltrop
