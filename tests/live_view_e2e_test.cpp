// The real program with --live-view: the preview follows the camera between commands, pauses for
// a capture and a download, and stops, told once, on a camera without a preview.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/recording_main_window.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

constexpr char kNoPreview[] = "The camera gives no preview: live view has stopped.";

class LiveViewRun : public ProgramTest {
 protected:
  size_t Previews() const { return Count(Calls(), "take_preview"); }
  // Waits until the camera has taken `n` previews in all.
  bool WaitForPreviews(size_t n) const {
    return testkit::WaitUntil([&] { return Previews() >= n; }, kLongWait);
  }
  // Waits until the status line's text starts with `start`.
  bool WaitForStatus(const std::string& start) {
    return testkit::WaitUntil(
        [&] {
          const std::optional<std::string> text = driver_.Call("text status-text");
          return text && text->starts_with(start);
        },
        kLongWait);
  }
  // The camera's calls from the start of the last command that ran `last_op` to that call: no
  // preview may lie in between, and one must come after it.
  void ExpectPausedFor(const std::string& last_op) {
    ASSERT_TRUE(testkit::WaitUntil(
        [&] {
          const std::vector<LoggedCall> calls = Calls();
          const int end = LastCall(calls, last_op);
          for (size_t i = static_cast<size_t>(end + 1); end >= 0 && i < calls.size(); ++i) {
            if (calls[i].name == "take_preview") return true;
          }
          return false;
        },
        kLongWait))
        << "live view did not resume after " << last_op;
    const std::vector<LoggedCall> calls = Calls();
    const int end = LastCall(calls, last_op);
    // Every command starts with the colour balance read; live-view frames do not.
    int start = end;
    while (start >= 0 && calls[static_cast<size_t>(start)].name != "get_color_bal") --start;
    ASSERT_GE(start, 0);
    for (int i = start; i <= end; ++i) {
      EXPECT_NE(calls[static_cast<size_t>(i)].name, "take_preview")
          << "a preview inside the command, call " << i;
    }
  }
};

TEST_F(LiveViewRun, ThePreviewAdvancesAndPausesForACaptureAndADownload) {
  // A capture and each picture's transfer long enough for several frames, if live view ran on.
  Start("moving_preview=1\ndelay.take_pic=300\ndelay.get_picture_file=30\n", "", {},
        {"--live-view", "--show-progress"});
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(WaitForPreviews(2));
  const std::string first = dir_.File("first.png");
  const std::string later = dir_.File("later.png");
  ASSERT_TRUE(driver_.Call("grab " + first));
  ASSERT_TRUE(WaitForPreviews(Previews() + 2));
  ASSERT_TRUE(driver_.Call("grab " + later));
  EXPECT_NE(ReadFile(first), ReadFile(later)) << "the preview did not change";

  ASSERT_TRUE(driver_.Call("click 1064"));
  ASSERT_TRUE(WaitForStatus("Picture taken (13 on the card)")) << run_->Stderr();
  ExpectPausedFor("take_pic");

  ASSERT_TRUE(driver_.Call("click 1074"));
  ASSERT_TRUE(WaitForStatus("Saved 13 pictures")) << run_->Stderr();
  ExpectPausedFor("erase_all");
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

TEST_F(LiveViewRun, ACameraWithoutAPreviewSaysSoOnceAndLiveViewStops) {
  Start("fail.take_preview=-1\n", "", {}, {"--live-view", "--show-progress"});
  ASSERT_TRUE(WindowUp());
  EXPECT_TRUE(driver_.WaitFor("text status-text", kNoPreview)) << driver_.error();
  // The camera still takes pictures, and live view does not come back after them.
  ASSERT_TRUE(driver_.Call("click 1064"));
  ASSERT_TRUE(WaitForStatus("Picture taken (13 on the card)"));
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_EQ(Previews(), 1u);
  const std::string err = run_->Stderr();
  const size_t at = err.find(kNoPreview);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(kNoPreview, at + 1), std::string::npos) << "told more than once:\n" << err;
}

TEST_F(LiveViewRun, WithoutTheOptionTheCameraTakesNoPreviewOfItsOwn) {
  Start("moving_preview=1\n", "", {}, {"--show-progress"});
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1064"));
  ASSERT_TRUE(WaitForStatus("Picture taken (13 on the card)"));
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_EQ(Previews(), 0u);
}

}  // namespace
}  // namespace veltrop::e2e
