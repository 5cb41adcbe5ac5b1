// What the camera tells its listeners: each command with its result, each download step, and a
// download that ends at a picture boundary when the program stops.
#include "camera/camera_listeners.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camsim/camsim.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;
using Step = DownloadEvent::Step;

// Copies what it is told into two vectors in order of arrival, so a test can compare whole
// sequences after the camera call returns; on_event lets a test act from inside a notification.
class Recorder : public CameraObserver {
 public:
  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override {
    commands.push_back({command, result});
  }
  void OnDownload(const DownloadEvent& event) override {
    events.push_back(event);
    // Runs after the event is stored, so a hook that stops the download still leaves the event
    // that triggered it in the record.
    if (on_event) on_event(event);
  }
  // Renders the events as one string, each as step, picture/count and name: kSaved with picture 1,
  // count 3 and name "A.BMP" becomes "saved 1/3 A.BMP; ". An empty name leaves out its space too.
  std::string Steps() const {
    std::string text;
    for (const DownloadEvent& e : events) {
      // Indexed by the enumerator's value, so the order must match DownloadEvent::Step:
      // kCountFailed is 0 and kLeftoverRemoved is 9. A step inserted in the enum needs its text at
      // the same place here, and one appended without a text would index past the array.
      static const char* const kNames[] = {
          "count-failed", "saving", "saved",        "failed",  "stopped",
          "card-kept",    "erased", "erase-failed", "erasing", "leftover-removed"};
      text += std::string(kNames[static_cast<int>(e.step)]) + " " + std::to_string(e.picture) +
              "/" + std::to_string(e.count) + (e.name.empty() ? "" : " " + e.name) + "; ";
    }
    return text;
  }

  std::vector<std::pair<std::string, std::optional<int32_t>>> commands;
  std::vector<DownloadEvent> events;
  std::function<void(const DownloadEvent&)> on_event;
};

class CameraObserverTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    camera_.SetDownloadDirectory(dir_.string());
    camera_.listeners().Add(&recorder_);
    camsim::ClearPictures();
    for (const char* name : {"A.BMP", "B.BMP", "C.BMP"}) {
      // The contents are 100 bytes of the name's first letter, so the three pictures differ from
      // one another.
      camsim::AddPicture(name, std::vector<uint8_t>(100, static_cast<uint8_t>(name[0])));
    }
  }
  void TearDown() override { testing_support::CameraTest::TearDown(); }

  // Declared before camera_, so it is destroyed after the camera that was given its path.
  testkit::TempDir temp_{"veltrop-observer"};
  fs::path dir_;
  CCamera camera_;
  Recorder recorder_;
};

TEST_F(CameraObserverTest, EachCommandIsToldWithTheResultOfItsCall) {
  // A positive answer is used on purpose: FLASH 2 must report the 3 itself, not merely success or
  // failure.
  camsim::SetFailure("set_flash_mode", 3);
  // With the cached focal length already at its maximum, ZOOMP has nothing to change, which must
  // be told as nullopt and not as 0.
  camera_.cache().FocalLength().words[0] = CommandInterpreter::kMaxFocalLength;
  for (const char* command : {"TAKE", "FLASH 2", "ZOOMP", "ZOOM 300", "HELLO", ""}) {
    camera_.Execute(command);
  }
  using Told = std::pair<std::string, std::optional<int32_t>>;
  EXPECT_EQ(recorder_.commands,
            (std::vector<Told>{{"TAKE", 0},
                               {"FLASH 2", 3},
                               {"ZOOMP", std::nullopt},  // at the end already: no call
                               {"ZOOM 300", std::nullopt},
                               {"HELLO", std::nullopt},
                               {"", std::nullopt}}));
}

// The pictures are saved in batches: each is told being saved as it transfers, and saved once
// its batch is on the disk and named.
TEST_F(CameraObserverTest, ADownloadTellsEveryPictureThenTheErase) {
  camera_.Execute("FLUSH");
  // The three transfers share one batch, so no "saved" comes before the last "saving". The erase
  // steps concern the whole card and leave picture at 0.
  EXPECT_EQ(recorder_.Steps(),
            "saving 1/3; saving 2/3; saving 3/3; "
            "saved 1/3 A.BMP; saved 2/3 B.BMP; saved 3/3 C.BMP; erasing 0/3; erased 0/3; ");
  ASSERT_EQ(recorder_.commands.size(), 1u);
  EXPECT_EQ(recorder_.commands[0].second, std::optional<int32_t>(0));
}

TEST_F(CameraObserverTest, APictureNotSavedIsToldWithItsReason) {
  camsim::SetFailure("get_picture_file", -7);
  // Called directly, not through Execute, since only the download events matter here.
  camera_.downloader().DownloadAll();
  // A failed transfer does not end the download: pictures 2 and 3 are still tried. No step is told
  // per failure; the closing kCardKept, with a count of 0 saved, carries the three reasons
  // together.
  EXPECT_EQ(recorder_.Steps(), "saving 1/3; saving 2/3; saving 3/3; card-kept 0/0; ");
  EXPECT_EQ(recorder_.events.back().reason,
            "3 pictures were not saved: picture 1 (A.BMP): the camera could not send it (result "
            "-7); picture 2 (B.BMP): the camera could not send it (result -7); picture 3 "
            "(C.BMP): the camera could not send it (result -7)");
  EXPECT_TRUE(camsim::Pictures().size() == 3u) << "the card was erased";
}

TEST_F(CameraObserverTest, AStopEndsTheDownloadAfterThePictureBeingSavedAndKeepsTheCard) {
  // The stop is raised inside the notification that picture 2 is about to be saved, which fixes
  // the moment without timing or a second thread. Picture 2 must still be finished and picture 3
  // never announced.
  recorder_.on_event = [this](const DownloadEvent& event) {
    if (event.step == Step::kSaving && event.picture == 2) camera_.SignalStop();
  };
  camera_.downloader().DownloadAll();
  // "stopped 2/3" means two pictures saved out of three, not that picture 2 was cut short.
  EXPECT_EQ(recorder_.Steps(),
            "saving 1/3; saving 2/3; saved 1/3 A.BMP; saved 2/3 B.BMP; stopped 2/3; ");
  EXPECT_TRUE(fs::exists(dir_ / "A.BMP"));
  EXPECT_TRUE(fs::exists(dir_ / "B.BMP"));
  EXPECT_FALSE(fs::exists(dir_ / "C.BMP"));
  // Checks that no erase was even attempted; the picture count below then shows that the card
  // still holds its three pictures.
  EXPECT_TRUE(testing_support::CallsOf("erase_all").empty());
  EXPECT_EQ(camsim::Pictures().size(), 3u);
}

// A capture that succeeds on a camera whose counts cannot be read: the command's result is the
// capture's, and the failed count is told apart (the status stays as the count reads leave it).
TEST_F(CameraObserverTest, TakeTellsTheCapturesOwnResultAndTheCountSeparately) {
  // One capture with at most one failing call. The capture's answer and the count reads' answer
  // are expected separately: with get_remaining_count failing, the command reports 0 while
  // LastTake().counts is -6.
  struct Case {
    const char* failing;  // "" : none
    int32_t capture;
    int32_t want_counts;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"get_remaining_count", 0, -6},
      {"get_picture_count", 0, -6},
      {"take_pic", -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    camsim::Reset();
    camsim::ClearPictures();
    // take_pic fails with the case's own capture result, while either count read fails with -6, so
    // the two kinds of failure cannot be mistaken for each other.
    if (std::string(c.failing) == "take_pic") {
      camsim::SetFailure("take_pic", c.capture);
    } else if (c.failing[0] != '\0') {
      camsim::SetFailure(c.failing, -6);
    }
    // The camera and the recorder serve all the cases, so the record is emptied to make the single
    // expected entry this case's own.
    recorder_.commands.clear();
    camera_.Execute("TAKE");  // an empty card: the counts are read back
    ASSERT_EQ(recorder_.commands.size(), 1u);
    EXPECT_EQ(recorder_.commands[0].second, std::optional<int32_t>(c.capture));
    EXPECT_EQ(camera_.calls().LastTake().capture, c.capture);
    // After a failed capture the counts result is expected to be 0: the -2 shows only in capture.
    EXPECT_EQ(camera_.calls().LastTake().counts, c.want_counts);
  }
}

// Every listener is told, in the order added; one removed is told nothing more.
TEST_F(CameraObserverTest, EveryListenerIsToldInTurnUntilRemoved) {
  std::vector<std::string> order;
  // Both instances write to the same log by reference, so the log shows the order between
  // listeners and not just what each one heard.
  struct Named : CameraObserver {
    Named(std::vector<std::string>& log, std::string label) : order(log), name(std::move(label)) {}
    void OnCommandDone(const std::string& command, std::optional<int32_t>) override {
      order.push_back(name + " " + command);
    }
    void OnDownload(const DownloadEvent& event) override {
      // Only the erase is logged, which keeps a download of three pictures to one line per
      // listener.
      if (event.step == Step::kErased) order.push_back(name + " erased");
    }
    std::vector<std::string>& order;
    std::string name;
  } first(order, "first"), second(order, "second");
  camera_.listeners().Remove(&recorder_);
  camera_.listeners().Add(&first);
  camera_.listeners().Add(&second);
  camera_.Execute("TAKE");
  camera_.Execute("FLUSH");
  camera_.listeners().Remove(&first);
  camera_.Execute("ZOOMP");
  // Also needed for lifetime: first and second are locals, while camera_ outlives this body and
  // was given their addresses.
  camera_.listeners().Remove(&second);
  camera_.Execute("ZOOMM");
  // The "erased" lines come before the "FLUSH" lines because download steps are told while the
  // command runs and its result once it has finished. ZOOMM appears nowhere, as no listener is
  // left by then.
  EXPECT_EQ(order,
            (std::vector<std::string>{"first TAKE", "second TAKE", "first erased", "second erased",
                                      "first FLUSH", "second FLUSH", "second ZOOMP"}));
}

}  // namespace
}  // namespace veltrop
