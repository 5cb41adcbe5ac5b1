// BRACKET on the simulated camera (exposure compensation), and in manual on the simulated PTP/IP
// camera through libgphoto2's own PTP driver (shutter speed).
#include "camera/bracket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "camera/camera_test_support.h"
#include "camsim/camsim.h"
#include "testing/ptpip/camera_process.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

using Step = BracketEvent::Step;
using testing_support::CallNames;

// Keeps the bracket events in the order they were told, so a test can check both their number and
// their sequence. Commands and downloads are ignored.
class BracketObserver : public CameraObserver {
 public:
  void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
  void OnDownload(const DownloadEvent&) override {}
  void OnBracket(const BracketEvent& event) override { events.push_back(event); }
  // Only the values of pictures that were taken: a failed picture, a refusal and the end all carry
  // another step and are left out.
  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    for (const BracketEvent& e : events) {
      if (e.step == Step::kTaken) values.push_back(e.value);
    }
    return values;
  }
  std::vector<BracketEvent> events;
};

// Runs the camera's idle turns until the bracket is done (at most `turns`).
void RunBracket(CCamera& camera, int turns = 20) {
  // The limit keeps a bracket that never ends from hanging the test; the caller's own checks then
  // fail. After a refusal nothing is running, so no turn is made at all.
  for (int i = 0; i < turns && camera.bracket().running(); ++i) camera.scheduler().RunOnce();
}

// A setting's value with no choices yet.
SettingValue Setting(SettingKind kind, const char* value) {
  SettingValue setting;
  setting.kind = kind;
  setting.value = value;
  return setting;
}

TEST(BracketPlanTest, EachStepIsTheNearestOfTheCamerasChoices) {
  SettingValue thirds = Setting(SettingKind::kChoice, "0");
  for (const char* v :
       {"-3", "-2.667", "-2.333", "-2", "-1.667", "-1.333", "-1", "-0.667", "-0.333", "0", "0.333",
        "0.667", "1", "1.333", "1.667", "2", "2.333", "2.667", "3"}) {
    thirds.choices.push_back(v);
  }
  // Copied after the choices were filled in, so it has the same list and differs only in its
  // current value.
  SettingValue high = thirds;
  high.value = "2.667";
  SettingValue range = Setting(SettingKind::kRange, "0");
  // A range lists no choices, so targets go to its half steps: steps of 0.9 from 0 aim at -1.8,
  // -0.9, 0, 0.9 and 1.8, which land on -2, -1, 0, 1 and 2.
  range.low = -3, range.high = 3, range.step = 0.5;
  SettingValue ptp_times = Setting(SettingKind::kChoice, "0.0080s");
  // One EV is a factor of two in time: from 0.0080 s the targets are 0.0040 s and 0.0160 s, and
  // the nearest choice to the second is 0.0166s.
  for (const char* v : {"0.0010s", "0.0020s", "0.0040s", "0.0080s", "0.0166s", "0.0333s"}) {
    ptp_times.choices.push_back(v);
  }
  SettingValue times = Setting(SettingKind::kChoice, "1/125 s");
  // "Bulb" names no time; the plan has to pass over it and still use the other choices.
  for (const char* v : {"Bulb", "1/500 s", "1/250 s", "1/125 s", "1/60 s", "0.3 s", "1 s"}) {
    times.choices.push_back(v);
  }
  struct Case {
    const SettingValue* setting;
    bool shutter;
    int count;
    double step;
    std::vector<std::string> want;
  };
  for (const Case& c : {
           // Steps of 0.7 aim at -1.4, -0.7, 0, 0.7 and 1.4, each a little off a third. From 2.667
           // a plus step aims at 3.667, beyond the list, and stays at 3.
           Case{&thirds, false, 3, 1, {"-1", "0", "1"}},
           Case{&thirds, false, 5, 0.7, {"-1.333", "-0.667", "0", "0.667", "1.333"}},
           Case{&high, false, 3, 1, {"1.667", "2.667", "3"}},  // the end is as far as it goes
           Case{&thirds, false, 1, 2, {"0"}},
           Case{&range, false, 5, 0.9, {"-2", "-1", "0", "1", "2"}},
           Case{&ptp_times, true, 3, 1, {"0.0040s", "0.0080s", "0.0166s"}},
           Case{&times, true, 3, 1, {"1/250 s", "1/125 s", "1/60 s"}},
       }) {
    EXPECT_EQ(Bracket::Plan(*c.setting, c.shutter, c.count, c.step), c.want)
        << c.setting->value << " " << c.count << " " << c.step;
  }
  SettingValue unreadable = thirds;
  // The choices still read, so the empty plan comes from the current value alone.
  unreadable.value = "Auto";
  EXPECT_TRUE(Bracket::Plan(unreadable, false, 3, 1).empty());
}

// The observer is declared before the camera, so it is destroyed after it; it is also taken off
// the listeners before the base class tears down.
class BracketTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    camera_.listeners().Add(&observer_);
  }
  void TearDown() override {
    camera_.listeners().Remove(&observer_);
    testing_support::CameraTest::TearDown();
  }
  BracketObserver observer_;
  CCamera camera_;
};

// Each picture is taken after its value is set, one picture a turn; a failed picture is told and
// the rest still taken; the value the camera held is put back at the end.
TEST_F(BracketTest, StepsTheCompensationAroundTheCurrentAndPutsItBackAfterAFailure) {
  // Starting away from 0 shows that the old value is put back, not just zero. The three targets
  // are -0.667, 0.333 and 1.333.
  ASSERT_TRUE(camsim::SetSetting("exposurecompensation", "0.333"));
  camsim::ClearCalls();
  camera_.Execute("BRACKET 3 1");
  // The whole list is compared, so a set_setting made while planning would fail here.
  EXPECT_EQ(CallNames(), std::vector<std::string>({"get_color_bal", "get_setting",
                                                   "get_setting"}));  // nothing changed yet
  camera_.scheduler().RunOnce();
  EXPECT_EQ(camsim::GetSetting("exposurecompensation"), "-0.667");
  // Only the second picture, the one at 0.333, meets this failure; it is cleared before the third
  // turn.
  camsim::SetFailure("take_pic", -4);
  camera_.scheduler().RunOnce();
  EXPECT_EQ(camsim::GetSetting("exposurecompensation"), "0.333");
  camsim::ClearFailure("take_pic");
  RunBracket(camera_);
  EXPECT_FALSE(camera_.bracket().running());
  EXPECT_EQ(camsim::GetSetting("exposurecompensation"), "0.333");
  // The failed attempt counts as a call and is not tried again, so three calls stand for two
  // pictures.
  EXPECT_EQ(testing_support::CallsOf("take_pic").size(), 3u);
  EXPECT_EQ(observer_.Values(), std::vector<std::string>({"-0.667", "1.333"}));
  // One event for each of the three pictures, then the end.
  ASSERT_EQ(observer_.events.size(), 4u);
  EXPECT_EQ(observer_.events[1].step, Step::kFailed);
  const BracketEvent& end = observer_.events.back();
  EXPECT_EQ(end.step, Step::kEnded);
  EXPECT_EQ(end.taken, 2);
  EXPECT_EQ(end.failed, 1);
  EXPECT_EQ(end.value, "0.333");
  EXPECT_TRUE(end.reason.empty());
}

// The program ending half way through: the setting is put back all the same.
TEST_F(BracketTest, ABracketCutShortPutsTheSettingBack) {
  camera_.Execute("BRACKET 5 1");
  camera_.scheduler().RunOnce();
  camera_.scheduler().RunOnce();
  // The plan from 0 is -2, -1, 0, 1, 2, so two turns leave the camera at -1.
  EXPECT_EQ(camsim::GetSetting("exposurecompensation"), "-1");
  camera_.bracket().Abandon();
  EXPECT_FALSE(camera_.bracket().running());
  EXPECT_EQ(camsim::GetSetting("exposurecompensation"), "0");
  EXPECT_EQ(testing_support::CallsOf("take_pic").size(), 2u);
  ASSERT_FALSE(observer_.events.empty());
  EXPECT_EQ(observer_.events.back().step, Step::kEnded);
  EXPECT_EQ(observer_.events.back().taken, 2);
  camera_.bracket().Abandon();  // none runs: nothing more
  // Two pictures and one end; the second Abandon added nothing.
  EXPECT_EQ(observer_.events.size(), 3u);
}

TEST_F(BracketTest, WrongArgumentsAreRefusedAndChangeNothing) {
  // In turn: an even count, zero, one above kMaxCount, then a step of zero, a negative one and one
  // of 6 EV.
  for (const char* command : {"BRACKET 2 1", "BRACKET 0 1", "BRACKET 17 1", "BRACKET 3 0",
                              "BRACKET 3 -1", "BRACKET 3 6"}) {
    SCOPED_TRACE(command);
    observer_.events.clear();
    camsim::ClearCalls();
    camera_.Execute(command);
    // Makes no turn after a refusal, but would take the pictures if a command had wrongly started
    // a bracket.
    RunBracket(camera_);
    ASSERT_EQ(observer_.events.size(), 1u);
    EXPECT_EQ(observer_.events[0].step, Step::kRefused);
    EXPECT_TRUE(testing_support::CallsOf("take_pic").empty());
    EXPECT_TRUE(testing_support::CallsOf("set_setting").empty());
  }
}

TEST(BracketWithoutChannelTest, ACameraWithoutTheSettingsSaysSo) {
  // The simulated camera's state is shared by the tests, so it is reset before and after.
  camsim::Reset();
  CCamera camera("Olcamapi_partial.dll");
  BracketObserver observer;
  camera.listeners().Add(&observer);
  camera.Execute("BRACKET 3 1");
  RunBracket(camera);
  // The observer is declared after the camera and goes first, so it must leave the listeners
  // before the test ends.
  camera.listeners().Remove(&observer);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].step, Step::kRefused);
  EXPECT_NE(observer.events[0].reason.find("no exposure settings"), std::string::npos);
  EXPECT_TRUE(testing_support::CallsOf("take_pic").empty());
  camsim::Reset();
}

// In manual (the exposure program reads M) the shutter speed is stepped instead, on a real PTP
// conversation: libgphoto2's driver and the simulated PTP/IP camera.
TEST(BracketPtpTest, InManualTheShutterSpeedIsSteppedAndPutBack) {
  testkit::TempDir dir("veltrop-bracket");
  ptpip::CameraProcess process(PTPIP_CAMERA, {"--empty"});
  ASSERT_TRUE(process.ok()) << process.error();
  ::setenv("CAMLIBS", PTP_DRIVER_DIR, 1);
  ::setenv("IOLIBS", PTPIP_IOLIBS_DIR, 1);
  ::setenv("VELTROP_GPHOTO_PORT", process.port().c_str(), 1);
  ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);
  ::setenv("VELTROP_GPHOTO_SPOOL", dir.File("spool").c_str(), 1);
  {
    // The inner block destroys the camera while the simulated one still runs and before the
    // environment is cleared.
    CCamera camera("Olcamapi_gphoto.dll");
    ASSERT_TRUE(camera.IsBound());
    ASSERT_EQ(camera.Connect(160), 0);
    BracketObserver observer;
    camera.listeners().Add(&observer);
    // The program reading M is what makes the bracket choose the shutter speed.
    camera.Execute("SET expprogram M");
    ASSERT_EQ(camera.settings().LastOutcome().kind, SettingOutcome::Kind::kSet);
    camera.Execute("BRACKET 3 1");
    RunBracket(camera);
    camera.listeners().Remove(&observer);
    EXPECT_EQ(observer.Values(), std::vector<std::string>({"0.0040s", "0.0080s", "0.0166s"}));
    // Asked of the simulated camera itself, so the captures are proved at the far end, not just by
    // the events.
    EXPECT_EQ(process.Send("count=InitiateCapture"), "3");
    // PTP counts exposure time in units of 0.0001 s, so 80 is 0.0080 s.
    EXPECT_EQ(process.Send("property=shutterspeed"), "80");         // 1/125 s again
    EXPECT_EQ(process.Send("property=exposurecompensation"), "0");  // left alone
  }
  // The environment belongs to the whole process, so later tests would otherwise see these values.
  for (const char* name : {"CAMLIBS", "IOLIBS", "VELTROP_GPHOTO_PORT", "VELTROP_GPHOTO_MODEL",
                           "VELTROP_GPHOTO_SPOOL"}) {
    ::unsetenv(name);
  }
}

}  // namespace
}  // namespace veltrop
