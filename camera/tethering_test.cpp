#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "camera/camera_test_support.h"
#include "camera/scheduler.h"
#include "camera/tethering.h"
#include "camsim/camsim.h"
#include "platform/dynamic_library.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::CallNames;
using testing_support::CallsOf;
using testing_support::ReadFile;

std::vector<uint8_t> Jpeg(char fill, size_t size) {
  std::vector<uint8_t> bytes = Bytes(fill, size);
  bytes[0] = 0xFF;
  bytes[1] = 0xD8;
  bytes[2] = 0xFF;
  return bytes;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::set<std::string> CardNames() {
  std::set<std::string> names;
  for (const camsim::Picture& picture : camsim::Pictures()) names.insert(picture.name);
  return names;
}

class TetherObserver : public CameraObserver {
 public:
  void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
  void OnDownload(const DownloadEvent&) override {}
  void OnTethered(const TetherEvent& event) override { events.push_back(event); }
  std::vector<TetherEvent> events;
};

// Tethering counts at every turn of the scheduler (period 0, no CPU share), so each Look is one
// look at the card.
class TetherTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    ASSERT_TRUE(temp_.ok());
    dir_ = fs::path(temp_.path()) / "dl";
    fs::create_directory(dir_);
    camera_.SetDownloadDirectory(dir_.string());
    camera_.listeners().Add(&observer_);
    camsim::ClearPictures();
    camsim::AddPicture("OLD.JPG", Jpeg('o', 400));
    camsim::ClearCalls();
  }
  void TearDown() override {
    camera_.listeners().Remove(&observer_);
    testing_support::CameraTest::TearDown();
  }
  // One turn of the camera worker with an empty queue: tethering looks when it is due.
  CameraScheduler::Turn Look() { return camera_.scheduler().RunOnce(); }
  void StartTethering() { camera_.tethering().Set(true, std::chrono::milliseconds(0), 0); }

  testkit::TempDir temp_{"veltrop-tether"};
  fs::path dir_;
  TetherObserver observer_;
  CCamera camera_;
};

TEST_F(TetherTest, WithoutTetheringTheIdleCameraCallsNothing) {
  EXPECT_EQ(Look().kind, CameraScheduler::Turn::Kind::kIdle);
  EXPECT_EQ(Look().wait, std::nullopt);
  camera_.Execute("TAKE");
  camsim::ClearCalls();
  EXPECT_EQ(Look().wait, std::nullopt);
  EXPECT_TRUE(camsim::Calls().empty());
  EXPECT_TRUE(Listing(dir_).empty());
}

// The pictures on the card at the first look stay for "FLUSH"; one added between two looks is
// saved once, byte for byte, and the card keeps everything.
TEST_F(TetherTest, PictureAddedBetweenTwoCountsIsSavedOnceAndNothingIsErased) {
  StartTethering();
  Look();
  EXPECT_TRUE(Listing(dir_).empty());
  camsim::AddPicture("NEW.JPG", Jpeg('n', 900));
  Look();
  Look();
  Look();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"NEW.JPG"}));
  EXPECT_EQ(ReadFile(dir_ / "NEW.JPG"), Jpeg('n', 900));
  EXPECT_EQ(CallsOf("get_picture_file").size(), 1u);
  EXPECT_TRUE(CallsOf("erase_all").empty());
  EXPECT_EQ(CardNames(), std::set<std::string>({"OLD.JPG", "NEW.JPG"}));
  ASSERT_EQ(observer_.events.size(), 1u);
  EXPECT_TRUE(observer_.events[0].saved);
  EXPECT_EQ(observer_.events[0].file, "NEW.JPG");
  EXPECT_EQ(observer_.events[0].size, 900);
  // An unchanged count reads no names.
  camsim::ClearCalls();
  Look();
  EXPECT_EQ(CallNames(), std::vector<std::string>({"get_picture_count"}));
}

// "TAKE" makes the next idle look come at once, whatever the period; until then none comes.
TEST_F(TetherTest, PictureTakenIsSavedAtTheNextIdleTurn) {
  camera_.tethering().Set(true, std::chrono::hours(1));
  Look();  // the first look: the card as it is
  camsim::ClearCalls();
  const std::optional<std::chrono::milliseconds> wait = Look().wait;
  ASSERT_TRUE(wait.has_value());
  EXPECT_GT(*wait, std::chrono::minutes(59));
  EXPECT_TRUE(camsim::Calls().empty());
  camera_.Execute("TAKE");
  Look();
  std::set<std::string> taken = CardNames();
  taken.erase("OLD.JPG");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(Listing(dir_), taken);
  EXPECT_EQ(ReadFile(dir_ / *taken.begin()), camsim::Pictures().back().bytes);
}

// A RAW+JPEG pair: both saved; the preview gets the JPEG, never the RAW's bytes.
TEST_F(TetherTest, BothFilesOfAPairAreSavedAndOnlyTheJpegIsShown) {
  StartTethering();
  std::vector<std::vector<uint8_t>> shown;
  camera_.SetPreviewSink([&shown](std::vector<uint8_t> bytes) { shown.push_back(bytes); });
  Look();
  camsim::AddPicture("IMG_0007.JPG", Jpeg('j', 2000));
  camsim::AddPicture("IMG_0007.RAW", Bytes('r', 8000));
  Look();
  camera_.SetPreviewSink(nullptr);
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"IMG_0007.JPG", "IMG_0007.RAW"}));
  EXPECT_EQ(ReadFile(dir_ / "IMG_0007.RAW"), Bytes('r', 8000));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Jpeg('j', 2000));
}

// The download's naming rules: an identical file counts as saved, a different one is kept and
// the picture goes beside it.
TEST_F(TetherTest, NamesFollowTheDownloadsRules) {
  std::ofstream(dir_ / "SAME.JPG", std::ios::binary)
      .write(reinterpret_cast<const char*>(Jpeg('s', 300).data()), 300);
  std::ofstream(dir_ / "OTHER.JPG") << "someone else's";
  StartTethering();
  Look();
  camsim::AddPicture("SAME.JPG", Jpeg('s', 300));
  camsim::AddPicture("OTHER.JPG", Jpeg('t', 300));
  Look();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"SAME.JPG", "OTHER.JPG", "OTHER-1.JPG"}));
  EXPECT_EQ(ReadFile(dir_ / "OTHER-1.JPG"), Jpeg('t', 300));
  ASSERT_EQ(observer_.events.size(), 2u);
  EXPECT_EQ(observer_.events[0].file, "SAME.JPG");
  EXPECT_TRUE(observer_.events[0].saved);
  EXPECT_EQ(observer_.events[1].file, "OTHER-1.JPG");
}

// A transfer that keeps failing is tried kTetherAttempts times, told once, and left on the card;
// one that fails once is saved at the next look.
TEST_F(TetherTest, FailedPictureIsRetriedThenGivenUpAndKept) {
  StartTethering();
  Look();
  camsim::AddPicture("BAD.JPG", Jpeg('b', 300));
  camsim::AddPicture("LATE.JPG", Jpeg('l', 300));
  camsim::SetFailure("get_picture_file.2", -5);
  camsim::SetFailure("get_picture_file.3", -5);
  Look();
  camsim::ClearFailure("get_picture_file.3");
  for (int i = 0; i < Tethering::kAttempts + 2; ++i) Look();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"LATE.JPG"}));
  EXPECT_EQ(CallsOf("get_picture_file").size(), Tethering::kAttempts + 2u);
  ASSERT_EQ(observer_.events.size(), 2u);
  EXPECT_TRUE(observer_.events[0].saved);
  EXPECT_FALSE(observer_.events[1].saved);
  EXPECT_TRUE(observer_.events[1].gave_up);
  EXPECT_EQ(observer_.events[1].name, "BAD.JPG");
  EXPECT_FALSE(observer_.events[1].reason.empty());
  EXPECT_EQ(CardNames().size(), 3u);
}

// "FLUSH" keeps its meaning: pictures tethering saved are saved again as identical files and the
// card is cleared; a name the camera then uses again is a new picture.
TEST_F(TetherTest, DownloadAfterTetheringClearsTheCardAndANameUsedAgainIsNew) {
  StartTethering();
  Look();
  camsim::AddPicture("IMG_0001.JPG", Jpeg('1', 500));
  Look();
  camera_.Execute("FLUSH");
  EXPECT_EQ(camera_.State().status, 0);
  EXPECT_TRUE(camsim::Pictures().empty());
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"OLD.JPG", "IMG_0001.JPG"}));
  Look();
  camsim::AddPicture("IMG_0001.JPG", Jpeg('2', 500));
  Look();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"OLD.JPG", "IMG_0001.JPG", "IMG_0001-1.JPG"}));
  EXPECT_EQ(ReadFile(dir_ / "IMG_0001-1.JPG"), Jpeg('2', 500));
}

// The due times on a clock the test moves, with a CPU meter the test sets: the first look at
// once, then one a period after each look's end, or after its CPU cost times the share when
// that is longer (the first look's cost never counts); "TAKE" brings the next look forward.
TEST(TetherTimingTest, LooksComeAtTheirDueTimesWithoutWaiting) {
  camsim::Reset();
  using std::chrono::milliseconds;
  SchedulerClock::time_point now{std::chrono::hours(1)};
  std::chrono::microseconds cpu{0};
  std::chrono::microseconds look_cost{0};
  auto clock = [&now] { return now; };
  CameraLibrary library;
  StateCache cache;
  PreviewSlot preview;
  CameraListeners listeners;
  CameraQueue queue;
  CameraCalls calls(library, cache, preview);
  Downloader downloader(calls, cache, library, queue, listeners);
  testkit::TempDir temp("veltrop-tether-timing");
  ASSERT_TRUE(temp.ok());
  downloader.SetDownloadDirectory(temp.path());
  // Each look's count costs `look_cost` of CPU, and takes 3 ms of the test's clock.
  camsim::ClearCalls();
  Tethering tethering(calls, cache, downloader, queue, preview, listeners, clock, [&] {
    const std::chrono::microseconds reading = cpu;
    cpu += look_cost;
    now += milliseconds(3) / 2;
    return reading;
  });
  CameraScheduler scheduler(queue, clock);
  scheduler.Add(tethering);
  auto looks = [] { return CallsOf("get_picture_count").size(); };

  EXPECT_EQ(tethering.DueIn(now), std::nullopt);  // off
  tethering.Set(true, milliseconds(500), 200);
  look_cost = milliseconds(10);  // the first look's cost is the window's start too: not counted
  EXPECT_EQ(scheduler.RunOnce().kind, CameraScheduler::Turn::Kind::kWorked);
  EXPECT_EQ(looks(), 1u);
  look_cost = milliseconds(1);  // 1 ms * 200 = 200 ms: less than the period
  struct Case {
    milliseconds after;                // since the last look's end
    std::optional<milliseconds> wait;  // none: the look runs
  };
  const Case cases[] = {{milliseconds(0), milliseconds(500)},
                        {milliseconds(499), milliseconds(1)},
                        {milliseconds(500), std::nullopt}};
  const SchedulerClock::time_point end = now;
  for (const Case& c : cases) {
    now = end + c.after;
    const CameraScheduler::Turn turn = scheduler.RunOnce();
    EXPECT_EQ(turn.wait, c.wait) << c.after.count() << " ms after the look";
  }
  EXPECT_EQ(looks(), 2u);
  // That look cost 4 ms of CPU: 800 ms, longer than the period, from its end.
  look_cost = milliseconds(4);
  now += milliseconds(500);
  EXPECT_EQ(scheduler.RunOnce().kind, CameraScheduler::Turn::Kind::kWorked);
  EXPECT_EQ(scheduler.RunOnce().wait, milliseconds(800));
  EXPECT_EQ(looks(), 3u);
  // A picture taken: the next turn looks at once (and saves it).
  calls.TakePic();
  camsim::ClearCalls();
  EXPECT_EQ(scheduler.RunOnce().kind, CameraScheduler::Turn::Kind::kWorked);
  EXPECT_EQ(looks(), 1u);
  EXPECT_EQ(CallsOf("get_picture_file").size(), 1u);
  camsim::Reset();
}

// A library that waits for the camera's events (libolcamapi_events.so): its answers are queued
// by the test, each wait counted.
class EventTetherTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    ASSERT_TRUE(camera_.IsBound());
    ASSERT_TRUE(camera_.calls().CanWaitForEvents());
    library_ = platform::LoadLibraryByName("Olcamapi_events.dll");  // the same module again
    ASSERT_NE(library_, nullptr);
    queue_answer_ = reinterpret_cast<void (*)(int32_t)>(
        platform::LookUpExport(library_, "VeltropTest_queue_wait_answer"));
    waits_ = reinterpret_cast<int32_t (*)()>(platform::LookUpExport(library_, "VeltropTest_waits"));
    last_timeout_ = reinterpret_cast<int32_t (*)()>(
        platform::LookUpExport(library_, "VeltropTest_last_timeout"));
    ASSERT_TRUE(queue_answer_ != nullptr && waits_ != nullptr && last_timeout_ != nullptr);
    ASSERT_TRUE(temp_.ok());
    dir_ = fs::path(temp_.path()) / "dl";
    fs::create_directory(dir_);
    camera_.SetDownloadDirectory(dir_.string());
    camsim::ClearPictures();
    camsim::AddPicture("OLD.JPG", Jpeg('o', 400));
    camera_.tethering().Set(true, std::chrono::hours(1), 0);
  }
  void TearDown() override {
    if (library_ != nullptr) platform::UnloadLibrary(library_);
    testing_support::CameraTest::TearDown();
  }
  CameraScheduler::Turn Look() { return camera_.scheduler().RunOnce(); }
  size_t Counts() { return CallsOf("get_picture_count").size(); }

  testkit::TempDir temp_{"veltrop-tether-events"};
  fs::path dir_;
  CCamera camera_{"Olcamapi_events.dll"};
  platform::LibraryHandle library_ = nullptr;
  void (*queue_answer_)(int32_t) = nullptr;
  int32_t (*waits_)() = nullptr;
  int32_t (*last_timeout_)() = nullptr;
};

// After the first count the task waits for events, always due, and counts only when the camera
// announced a file: the new picture is saved at that look, not a period later.
TEST_F(EventTetherTest, AnAnnouncedPictureIsCountedAndSavedAtOnce) {
  Look();  // the first count: the card as it is
  ASSERT_EQ(Counts(), 1u);
  EXPECT_EQ(waits_(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Look().kind, CameraScheduler::Turn::Kind::kWorked);
  EXPECT_EQ(waits_(), 3);
  EXPECT_EQ(Counts(), 1u);  // nothing announced: no count
  camsim::AddPicture("NEW.JPG", Jpeg('n', 900));
  queue_answer_(1);
  Look();
  EXPECT_EQ(Counts(), 2u);
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"NEW.JPG"}));
  EXPECT_EQ(ReadFile(dir_ / "NEW.JPG"), Jpeg('n', 900));
  // A queued command still goes first.
  camera_.queue().Enqueue("TAKE");
  EXPECT_EQ(Look().kind, CameraScheduler::Turn::Kind::kCommand);
}

// A camera that tells of no new files (-6) is counted at the period from then on; after another
// failure the next look counts once, at the period, and the task waits for events again.
TEST_F(EventTetherTest, WithoutEventsOrAfterAFailedWaitTheCardIsCountedAtThePeriod) {
  struct Case {
    int32_t answer;
    bool waits_again;
  };
  for (const Case c : {Case{-7, true}, Case{-6, false}}) {
    SCOPED_TRACE(c.answer);
    camera_.tethering().Set(true, std::chrono::milliseconds(0), 0);
    Look();
    const int32_t waits = waits_();
    const size_t counts = Counts();
    queue_answer_(c.answer);
    Look();  // the failed wait
    EXPECT_EQ(waits_(), waits + 1);
    camsim::AddPicture(c.answer == -6 ? "A.JPG" : "B.JPG", Jpeg('a', 300));
    Look();  // counts: period 0
    EXPECT_EQ(Counts(), counts + 1);
    EXPECT_EQ(waits_(), waits + 1);
    EXPECT_TRUE(fs::exists(dir_ / (c.answer == -6 ? "A.JPG" : "B.JPG")));
    Look();
    EXPECT_EQ(waits_(), waits + (c.waits_again ? 2 : 1));
  }
}

// A command queued while the task waits for the camera's events ends the wait (the library's
// cancel, which only ends a wait), so that the command does not wait for it.
TEST_F(EventTetherTest, ACommandQueuedDuringAWaitEndsIt) {
  Look();              // the first count
  queue_answer_(999);  // the next wait lasts until it is ended (10 s at most)
  std::thread worker([this] { EXPECT_EQ(Look().kind, CameraScheduler::Turn::Kind::kWorked); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waits_() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  EXPECT_EQ(waits_(), 1) << "the wait did not begin within 10 s";
  camera_.queue().Enqueue("TAKE");
  worker.join();
  EXPECT_EQ(Look().kind, CameraScheduler::Turn::Kind::kCommand);
  // The wait ended with nothing announced (a wait left to its 10 s fails, and the task would
  // count an hour later): the task waits again.
  EXPECT_EQ(Look().kind, CameraScheduler::Turn::Kind::kWorked);
  EXPECT_EQ(waits_(), 2);
  EXPECT_EQ(Counts(), 1u);
}

// Another idle task of the worker (live view's next frame) bounds the wait: it gets its turn.
TEST_F(EventTetherTest, AWaitEndsByTheTimeAnotherIdleTaskIsDue) {
  class Due : public IdleTask {
   public:
    explicit Due(std::optional<SchedulerClock::duration> in) : in_(in) {}
    std::optional<SchedulerClock::duration> DueIn(SchedulerClock::time_point) override {
      return in_;
    }
    void Run(SchedulerClock::time_point) override {}

   private:
    std::optional<SchedulerClock::duration> in_;
  };
  struct Case {
    std::optional<SchedulerClock::duration> other;
    int32_t wait_ms;
  };
  Look();  // the first count
  for (const Case c : {Case{std::nullopt, 1000}, Case{std::chrono::milliseconds(30), 30},
                       Case{std::chrono::hours(2), 1000}, Case{std::chrono::milliseconds(0), 10}}) {
    Due other(c.other);
    camera_.scheduler().Add(other);
    Look();  // tethering's turn: the other task comes after it
    camera_.scheduler().Remove(other);
    EXPECT_EQ(last_timeout_(), c.wait_ms);
  }
}

}  // namespace
}  // namespace veltrop
