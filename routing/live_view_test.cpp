// Live view between the camera worker's commands, against the simulated camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camsim/camsim.h"
#include "platform/mutex.h"
#include "receiver/ir_receiver.h"
#include "routing/interface_queue.h"
#include "routing/live_view.h"
#include "routing/worker_threads.h"
#include "testing/com_ports.h"
#include "testing/recording_main_window.h"

namespace veltrop {
namespace {

using std::chrono::milliseconds;
using testkit::WaitUntil;

constexpr milliseconds kDeadline{10000};

size_t CountOf(const std::string& op) {
  size_t n = 0;
  for (const camsim::Call& call : camsim::Calls()) n += call.op == op ? 1 : 0;
  return n;
}

// The pictures the camera worker hands to the preview sink.
class PictureSink {
 public:
  CCamera::PreviewSink sink() {
    return [this](std::vector<uint8_t> bytes) {
      platform::MutexLock lock(lock_);
      pictures_.push_back(std::move(bytes));
    };
  }
  std::vector<std::vector<uint8_t>> pictures() {
    platform::MutexLock lock(lock_);
    return pictures_;
  }
  size_t size() { return pictures().size(); }

 private:
  platform::Mutex lock_;
  std::vector<std::vector<uint8_t>> pictures_ GUARDED_BY(lock_);
};

// How long until the next frame as the camera worker sleeps for it: whole milliseconds, rounded
// up (0: due now).
std::optional<milliseconds> NextFrameIn(LiveView& live_view, SchedulerClock::time_point now) {
  const std::optional<SchedulerClock::duration> due_in = live_view.DueIn(now);
  if (!due_in) return std::nullopt;
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(*due_in));
}

class LiveViewTest : public ::testing::Test {
 protected:
  LiveViewTest() {
    testkit::PointAllComPortsNowhere();
    camsim::Reset();
    camsim::SetMovingPreview(true);
    receiver_ = std::make_unique<CIrReceiver>(1);
    camera_ = std::make_unique<CCamera>();
    camera_->SetPreviewSink(sink_.sink());
    camsim::ClearCalls();
  }
  ~LiveViewTest() override {
    if (workers_) workers_->Stop();
    if (live_view_) camera_->scheduler().Remove(*live_view_);
    camera_->SetPreviewSink(nullptr);
    camsim::Reset();
  }

  // Live view for the camera's scheduler, which outlives the workers.
  LiveView& MakeLiveView(LiveView::StoppedFn stopped = nullptr) {
    live_view_ = std::make_unique<LiveView>(camera_->calls(), camera_->queue(), std::move(stopped));
    return *live_view_;
  }

  void StartWorkers(LiveView* live_view) {
    if (live_view != nullptr) camera_->scheduler().Add(*live_view);
    window_ref_.Set(&window_);
    workers_.emplace(interface_queue_, *receiver_, *camera_, window_ref_);
    camera_->SignalStart();
  }

  PictureSink sink_;
  InterfaceQueue interface_queue_;
  std::unique_ptr<CIrReceiver> receiver_;
  std::unique_ptr<CCamera> camera_;
  std::unique_ptr<LiveView> live_view_;
  testkit::RecordingMainWindow window_;
  MainWindowRef window_ref_;
  std::optional<WorkerThreads> workers_;
};

// The pacing, on a clock the test moves: a frame at once, then one 1/15 s after the last
// frame's start at the earliest; nothing while the window is hidden.
TEST_F(LiveViewTest, FramesComeAtMostFifteenASecondWhileTheWindowIsShown) {
  SchedulerClock::time_point now{std::chrono::hours(1)};
  LiveView& live_view = MakeLiveView();
  EXPECT_EQ(NextFrameIn(live_view, now), std::nullopt);  // hidden at first
  live_view.SetWindowShown(true);
  EXPECT_EQ(NextFrameIn(live_view, now), milliseconds(0));
  live_view.Run(now);
  EXPECT_EQ(sink_.size(), 1u);
  struct Case {
    milliseconds after;  // since the frame's start
    milliseconds wait;
  };
  for (const Case c :
       {Case{milliseconds(0), milliseconds(67)}, Case{milliseconds(30), milliseconds(37)},
        Case{milliseconds(66), milliseconds(1)}, Case{milliseconds(67), milliseconds(0)},
        Case{milliseconds(500), milliseconds(0)}}) {
    EXPECT_EQ(NextFrameIn(live_view, now + c.after), c.wait)
        << c.after.count() << " ms after the frame";
  }
  live_view.SetWindowShown(false);
  EXPECT_EQ(NextFrameIn(live_view, now), std::nullopt);
}

TEST_F(LiveViewTest, SuccessiveFramesDiffer) {
  LiveView& live_view = MakeLiveView();
  StartWorkers(&live_view);
  live_view.SetWindowShown(true);
  ASSERT_TRUE(WaitUntil([&] { return sink_.size() >= 3; }, kDeadline));
  const std::vector<std::vector<uint8_t>> pictures = sink_.pictures();
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
  EXPECT_EQ(pictures[0], camsim::MakePreviewFrame(160, 120, 1));
  // Frames are not commands: no colour balance read, no LED.
  EXPECT_EQ(CountOf("get_color_bal"), 0u);
  EXPECT_TRUE(window_.blinks().empty());
}

// A command runs whole with no frame inside it, and frames come again after it.
TEST_F(LiveViewTest, ACommandPausesLiveViewUntilItEnds) {
  // Long enough for several frames, if live view did not pause.
  camsim::SetDelay("take_pic", 300);
  LiveView& live_view = MakeLiveView();
  StartWorkers(&live_view);
  live_view.SetWindowShown(true);
  ASSERT_TRUE(WaitUntil([&] { return sink_.size() >= 1; }, kDeadline));
  interface_queue_.Push("TAKE");
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::vector<camsim::Call> calls = camsim::Calls();
        bool taken = false;
        for (const camsim::Call& call : calls) {
          if (call.op == "take_pic") taken = true;
          if (taken && call.op == "take_preview") return true;
        }
        return false;
      },
      kDeadline));
  const std::vector<camsim::Call> calls = camsim::Calls();
  bool inside = false;
  for (const camsim::Call& call : calls) {
    if (call.op == "get_color_bal") inside = true;
    EXPECT_FALSE(inside && call.op == "take_preview") << "a frame inside the command";
    if (call.op == "take_pic") inside = false;
  }
}

TEST_F(LiveViewTest, ACameraWithoutAPreviewStopsLiveViewAndSaysSoOnce) {
  camsim::SetFailure("take_preview", -1);
  std::vector<int32_t> told;
  LiveView& live_view = MakeLiveView([&told](int32_t result) { told.push_back(result); });
  StartWorkers(&live_view);
  live_view.SetWindowShown(true);
  ASSERT_TRUE(WaitUntil([] { return CountOf("take_preview") >= 1; }, kDeadline));
  // Hiding and showing again, and a command, start nothing.
  live_view.SetWindowShown(false);
  live_view.SetWindowShown(true);
  interface_queue_.Push("TAKE");
  ASSERT_TRUE(WaitUntil([] { return CountOf("take_pic") == 1; }, kDeadline));
  workers_->Stop();
  EXPECT_EQ(CountOf("take_preview"), 1u);
  EXPECT_EQ(told, std::vector<int32_t>{-1});
  EXPECT_TRUE(sink_.pictures().empty());
}

TEST_F(LiveViewTest, APreviewWithoutAPictureStopsLiveViewToo) {
  camsim::SetMovingPreview(false);
  camsim::SetPreview({});
  std::vector<int32_t> told;
  LiveView& live_view = MakeLiveView([&told](int32_t result) { told.push_back(result); });
  live_view.SetWindowShown(true);
  live_view.Run(SchedulerClock::now());
  EXPECT_TRUE(live_view.stopped());
  EXPECT_EQ(live_view.DueIn(SchedulerClock::now()), std::nullopt);
  EXPECT_EQ(told, std::vector<int32_t>{CameraCalls::kNoPreviewPicture});
}

// Without live view, or while the window is hidden, the camera takes no preview of its own.
class NoLiveViewTest : public LiveViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoLiveViewTest, CommandsRunWithoutAnyPreview) {
  LiveView& hidden = MakeLiveView();
  StartWorkers(GetParam() ? &hidden : nullptr);
  interface_queue_.Push("TAKE");
  interface_queue_.Push("ZOOMP");
  ASSERT_TRUE(WaitUntil([] { return CountOf("set_focal_length") == 1; }, kDeadline));
  workers_->Stop();
  EXPECT_EQ(CountOf("take_preview"), 0u);
  EXPECT_EQ(CountOf("take_pic"), 1u);
}

INSTANTIATE_TEST_SUITE_P(LiveView, NoLiveViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "WindowHidden" : "NoLiveView";
                         });

}  // namespace
}  // namespace veltrop
