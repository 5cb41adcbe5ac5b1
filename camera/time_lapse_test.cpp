#include "camera/time_lapse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "camera/camera_test_support.h"
#include "camera/scheduler.h"
#include "camsim/camsim.h"

namespace veltrop {
namespace {

using std::chrono::milliseconds;
using Step = TimeLapseEvent::Step;
using testing_support::CallsOf;

class TimeLapseObserver : public CameraObserver {
 public:
  void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
  void OnDownload(const DownloadEvent&) override {}
  void OnTimeLapse(const TimeLapseEvent& event) override { events.push_back(event); }
  std::vector<Step> Steps() const {
    std::vector<Step> steps;
    for (const TimeLapseEvent& event : events) steps.push_back(event.step);
    return steps;
  }
  std::vector<TimeLapseEvent> events;
};

// The camera on a clock the test moves; each Turn is one turn of the camera worker at that time.
class TimeLapseTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    camera_.listeners().Add(&observer_);
    // The precise sleep before a picture moves the test's clock.
    camera_.time_lapse().SetSleepForTesting([this](SchedulerClock::duration d) {
      slept_.push_back(std::chrono::duration_cast<milliseconds>(d));
      now_ += d;
    });
    camsim::ClearCalls();
  }
  void TearDown() override {
    camera_.listeners().Remove(&observer_);
    testing_support::CameraTest::TearDown();
  }
  CameraScheduler::Turn TurnAt(milliseconds at) {
    now_ = start_ + at;
    return camera_.scheduler().RunOnce();
  }
  // How many pictures the camera was asked to take.
  size_t Pictures() const { return CallsOf("take_pic").size(); }

  const SchedulerClock::time_point start_{std::chrono::hours(5)};
  SchedulerClock::time_point now_ = start_;
  TimeLapseObserver observer_;
  std::vector<milliseconds> slept_;
  CCamera camera_{CCamera::kLibraryName, [this] { return now_; }};
};

// The k-th picture is due at first + k x interval, whatever the lateness of the one before: a
// wake-up 7 ms late shortens the next wait by as much, so no error adds up. The worker is asked
// back kLead early, and the rest is slept precisely before the picture.
TEST_F(TimeLapseTest, PicturesAreDueFromTheFirstAndTheCountEndsIt) {
  const milliseconds lead = TimeLapse::kLead;
  camera_.Execute("INTERVAL 1.5 4");
  EXPECT_EQ(TurnAt(milliseconds(0)).kind, CameraScheduler::Turn::Kind::kWorked);
  EXPECT_EQ(Pictures(), 1u);
  EXPECT_EQ(TurnAt(milliseconds(0)).wait, milliseconds(1500) - lead);
  EXPECT_EQ(TurnAt(milliseconds(1000)).wait, milliseconds(500) - lead);
  TurnAt(milliseconds(1507));
  EXPECT_EQ(Pictures(), 2u);
  EXPECT_EQ(TurnAt(milliseconds(1507)).wait, milliseconds(1493) - lead);
  EXPECT_TRUE(slept_.empty());
  TurnAt(milliseconds(2999));  // within the lead: sleeps the last millisecond, then shoots
  EXPECT_EQ(Pictures(), 3u);
  EXPECT_EQ(slept_, std::vector<milliseconds>({milliseconds(1)}));
  EXPECT_EQ(TurnAt(milliseconds(3000)).wait, milliseconds(1500) - lead);  // still from the first
  TurnAt(milliseconds(4501));
  EXPECT_EQ(Pictures(), 4u);
  // The last picture ends it at once; nothing is due after.
  EXPECT_FALSE(camera_.time_lapse().running());
  EXPECT_EQ(TurnAt(milliseconds(9000)).wait, std::nullopt);
  EXPECT_EQ(Pictures(), 4u);
  EXPECT_EQ(observer_.Steps(), std::vector<Step>({Step::kTaken, Step::kTaken, Step::kTaken,
                                                  Step::kTaken, Step::kEnded}));
  EXPECT_EQ(observer_.events[0].next_in, milliseconds(1500));
  EXPECT_EQ(observer_.events[1].picture, 2);
  EXPECT_EQ(observer_.events[3].next_in, std::nullopt);  // the last has no next
  const TimeLapseEvent& end = observer_.events.back();
  EXPECT_EQ(end.reason, "all 4 pictures are done");
  EXPECT_EQ(end.taken, 4);
}

// A turn that comes after a slot's due time plus the allowed lateness (the camera was busy) skips
// the slot and every other one gone by, and waits for the next; skips count toward the count.
TEST_F(TimeLapseTest, SlotsThatPassWhileTheCameraIsBusyAreSkippedNeverBunched) {
  camera_.Execute("INTERVAL 1 5");
  TurnAt(milliseconds(0));
  TurnAt(milliseconds(2500));  // slots 2 (due 1 s) and 3 (due 2 s) went by
  EXPECT_EQ(Pictures(), 1u);
  EXPECT_EQ(TurnAt(milliseconds(2500)).wait, milliseconds(500) - TimeLapse::kLead);
  TurnAt(milliseconds(3000 + TimeLapse::kMaxLateness.count()));  // late, but within the bound
  EXPECT_EQ(Pictures(), 2u);
  TurnAt(milliseconds(4200));  // the last slot went by: the time-lapse ends
  EXPECT_FALSE(camera_.time_lapse().running());
  EXPECT_EQ(observer_.Steps(), std::vector<Step>({Step::kTaken, Step::kSkipped, Step::kSkipped,
                                                  Step::kTaken, Step::kSkipped, Step::kEnded}));
  EXPECT_EQ(observer_.events[1].picture, 2);
  EXPECT_EQ(observer_.events[2].picture, 3);
  EXPECT_EQ(observer_.events[2].next_in, milliseconds(500));
  const TimeLapseEvent& end = observer_.events.back();
  EXPECT_EQ(end.taken, 2);
  EXPECT_EQ(end.skipped, 3);
  EXPECT_EQ(end.failed, 0);
}

// A failed picture is told and counted and the time-lapse goes on; "INTERVAL 0" ends it, with no
// picture after, even one that was due.
TEST_F(TimeLapseTest, FailuresAreCountedAndTheStopTakesNoMorePictures) {
  camera_.Execute("INTERVAL 0.5");
  TurnAt(milliseconds(0));
  camsim::SetFailure("take_pic", -7);
  TurnAt(milliseconds(500));
  camsim::ClearFailure("take_pic");
  TurnAt(milliseconds(1000));
  camera_.Execute("INTERVAL 0");
  EXPECT_EQ(TurnAt(milliseconds(1500)).wait, std::nullopt);
  EXPECT_EQ(TurnAt(milliseconds(60000)).wait, std::nullopt);
  EXPECT_EQ(Pictures(), 3u);
  EXPECT_EQ(observer_.Steps(),
            std::vector<Step>({Step::kTaken, Step::kFailed, Step::kTaken, Step::kEnded}));
  EXPECT_EQ(observer_.events[1].result, -7);
  const TimeLapseEvent& end = observer_.events.back();
  EXPECT_EQ(end.reason, "stopped");
  EXPECT_EQ(end.taken, 2);
  EXPECT_EQ(end.failed, 1);
  // A stop with none running changes nothing and tells nothing.
  camera_.Execute("INTERVAL 0");
  EXPECT_EQ(observer_.events.size(), 4u);
}

TEST_F(TimeLapseTest, OutOfRangeArgumentsAreRefusedAndTakeNothing) {
  for (const char* command :
       {"INTERVAL 0.4", "INTERVAL -1", "INTERVAL 1 0", "INTERVAL 1 -3", "INTERVAL 86401"}) {
    SCOPED_TRACE(command);
    observer_.events.clear();
    camera_.Execute(command);
    EXPECT_EQ(TurnAt(milliseconds(0)).wait, std::nullopt);
    EXPECT_EQ(observer_.Steps(), std::vector<Step>({Step::kRefused}));
    EXPECT_FALSE(observer_.events[0].reason.empty());
  }
  EXPECT_EQ(Pictures(), 0u);
}

// The battery and the card are read before the first picture and right after each one (never
// delaying a picture), so a change after picture 1 stops the time-lapse before picture 3.
TEST_F(TimeLapseTest, LowBatteryOrAFullCardStopsItBeforeThePicture) {
  struct Case {
    const char* value;
    int32_t before;     // at the start
    int32_t after_one;  // set after the first picture
    size_t pictures;
    const char* reason;
  };
  for (const Case& c : {Case{"battery", 9, 87, 0, "the battery is under 10 %"},
                        Case{"battery", 87, 9, 2, "the battery is under 10 %"},
                        Case{"battery", -1, -1, 3, nullptr},  // unknown: no stop
                        Case{"remaining_count", 0, 0, 0, "the card is full"},
                        Case{"remaining_count", 2, 1, 2, "the card is full"}}) {
    SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.before));
    camsim::Reset();
    observer_.events.clear();
    camsim::SetValue(c.value, c.before);
    camera_.Execute("INTERVAL 1 3");
    TurnAt(milliseconds(0));
    camsim::SetValue(c.value, c.after_one);
    TurnAt(milliseconds(1000));
    TurnAt(milliseconds(2000));
    EXPECT_EQ(Pictures(), c.pictures);
    EXPECT_FALSE(camera_.time_lapse().running());
    ASSERT_FALSE(observer_.events.empty());
    EXPECT_EQ(observer_.events.back().step, Step::kEnded);
    EXPECT_EQ(observer_.events.back().reason, c.reason ? c.reason : "all 3 pictures are done");
  }
}

// While tethering saves the pictures, the download folder's disk must hold two more of the
// largest taken so far (before the first: a default size).
TEST_F(TimeLapseTest, ADiskWithoutRoomForTwoPicturesStopsIt) {
  int64_t free_bytes = 3 * TimeLapse::kDefaultPictureBytes;
  std::vector<std::string> asked;
  TimeLapse time_lapse(
      camera_.calls(), camera_.cache(), camera_.listeners(), [] { return std::string("/pics"); },
      [this] { return now_; },
      [&](const std::string& folder) {
        asked.push_back(folder);
        return free_bytes;
      });
  ASSERT_EQ(time_lapse.Command(1, std::nullopt), 0);
  time_lapse.Run(now_);
  EXPECT_EQ(Pictures(), 1u);
  const auto picture = static_cast<int64_t>(camsim::Pictures().back().bytes.size());
  ASSERT_LT(2 * picture, TimeLapse::kDefaultPictureBytes);
  // Room for two pictures of the size the camera reported, not of the default.
  free_bytes = 2 * picture;
  now_ += milliseconds(1000);
  time_lapse.Run(now_);
  EXPECT_EQ(Pictures(), 2u);
  free_bytes = 2 * picture - 1;
  now_ += milliseconds(1000);
  time_lapse.Run(now_);
  EXPECT_EQ(Pictures(), 2u);
  EXPECT_FALSE(time_lapse.running());
  ASSERT_FALSE(observer_.events.empty());
  EXPECT_EQ(observer_.events.back().reason, "the download folder's disk is full");
  EXPECT_EQ(asked.front(), "/pics");
}

// Queued commands go first; the time-lapse runs between them.
TEST_F(TimeLapseTest, AQueuedCommandRunsBeforeADuePicture) {
  camera_.Execute("INTERVAL 1");
  camera_.Enqueue("ZOOMP");
  const CameraScheduler::Turn turn = TurnAt(milliseconds(0));
  EXPECT_EQ(turn.kind, CameraScheduler::Turn::Kind::kCommand);
  EXPECT_EQ(turn.command, "ZOOMP");
  EXPECT_EQ(Pictures(), 0u);
  TurnAt(milliseconds(0));
  EXPECT_EQ(Pictures(), 1u);
}

}  // namespace
}  // namespace veltrop
