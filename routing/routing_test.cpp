#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camsim/camsim.h"
#include "receiver/ir_receiver.h"
#include "routing/interface_queue.h"
#include "routing/worker_threads.h"
#include "testing/com_ports.h"
#include "testing/recording_main_window.h"
#include "testing/simulated_receiver.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

using std::chrono::milliseconds;
using testkit::WaitUntil;

constexpr milliseconds kDeadline{10000};

// The camera operations that show which command ran: every command starts with the colour
// balance read, so the log between two of those belongs to one command.
std::vector<std::string> ExecutedOperations() {
  std::vector<std::string> ops;
  for (const camsim::Call& call : camsim::Calls()) {
    if (call.op == "get_color_bal" || call.op == "take_pic" || call.op == "set_focal_length" ||
        call.op == "erase_all" || call.op == "take_preview") {
      ops.push_back(call.op);
    }
  }
  return ops;
}

size_t CountOf(const std::string& op) {
  size_t n = 0;
  for (const camsim::Call& call : camsim::Calls()) n += call.op == op ? 1 : 0;
  return n;
}

// The three workers over a simulated camera and a receiver without a port, whose output list
// stands for the keys' commands and whose worker is never started.
class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() {
    testkit::PointAllComPortsNowhere();
    camsim::Reset();
    camsim::ClearPictures();
    receiver_ = std::make_unique<CIrReceiver>(1);
    camera_ = std::make_unique<CCamera>();
    // The zoom starts mid-range, as the camera reports it.
    camsim::SetValue("focal_length", 100);
    camera_->calls().GetFocalLength();
  }
  ~RoutingTest() override {
    Stop();
    camsim::Reset();
  }

  void StartWorkers() {
    main_window_ref_.Set(&window_);
    workers_.emplace(interface_queue_, *receiver_, *camera_, main_window_ref_);
  }
  void Stop() {
    if (workers_) workers_->Stop();
  }
  void AppendKeyCommand(const std::string& command) { receiver_->output_list().Push(command); }
  bool WaitForColorBalanceReads(size_t n) {
    return WaitUntil([&] { return CountOf("get_color_bal") >= n; }, kDeadline);
  }

  InterfaceQueue interface_queue_;
  std::unique_ptr<CIrReceiver> receiver_;
  std::unique_ptr<CCamera> camera_;
  testkit::RecordingMainWindow window_;
  MainWindowRef main_window_ref_;
  std::optional<WorkerThreads> workers_;
};

TEST_F(RoutingTest, CommandsRunInTheOrderTheyWerePosted) {
  StartWorkers();
  camera_->SignalStart();
  camsim::ClearCalls();
  interface_queue_.Push("TAKE");
  interface_queue_.Push("ZOOMP");
  interface_queue_.Push("TAKE");
  ASSERT_TRUE(WaitForColorBalanceReads(3));
  ASSERT_TRUE(WaitUntil([] { return CountOf("take_pic") == 2; }, kDeadline));
  EXPECT_EQ(ExecutedOperations(),
            (std::vector<std::string>{"get_color_bal", "take_pic", "get_color_bal",
                                      "set_focal_length", "get_color_bal", "take_pic"}));
  // Every command blinked the camera LED for 250 ms.
  ASSERT_TRUE(window_.WaitForBlinks(3, kDeadline));
  for (const testkit::BlinkRequest& blink : window_.blinks()) {
    EXPECT_EQ(blink, (testkit::BlinkRequest{kCameraLedId, 250}));
  }
}

TEST_F(RoutingTest, WindowCommandsOfAPassRunBeforeTheKeysCommands) {
  // Both queues hold a command when the forwarder makes its first pass; the key's command came
  // first.
  camsim::ClearCalls();
  AppendKeyCommand("ZOOMP");
  interface_queue_.Push("TAKE");
  StartWorkers();
  camera_->SignalStart();
  ASSERT_TRUE(WaitUntil([] { return CountOf("set_focal_length") == 1; }, kDeadline));
  EXPECT_EQ(ExecutedOperations(), (std::vector<std::string>{"get_color_bal", "take_pic",
                                                            "get_color_bal", "set_focal_length"}));
}

TEST_F(RoutingTest, CommandsPostedBeforeTheStartRunAfterIt) {
  StartWorkers();
  interface_queue_.Push("TAKE");
  // The forwarder moves it into the camera queue, where it waits for the start.
  ASSERT_TRUE(WaitUntil([&] { return camera_->queue().QueuedCommands() == 1; }, kDeadline));
  EXPECT_EQ(CountOf("take_pic"), 0u);
  camera_->SignalStart();
  EXPECT_TRUE(WaitUntil([] { return CountOf("take_pic") == 1; }, kDeadline));
}

TEST_F(RoutingTest, RepeatedAndEmptyCommandsAreCarriedAndExecuted) {
  StartWorkers();
  camera_->SignalStart();
  camsim::ClearCalls();
  interface_queue_.Push("TAKE");
  interface_queue_.Push("TAKE");
  interface_queue_.Push("");
  AppendKeyCommand("");
  // Four commands, four colour-balance reads: the empty ones are executed too.
  ASSERT_TRUE(WaitForColorBalanceReads(4));
  EXPECT_EQ(CountOf("take_pic"), 2u);
  ASSERT_TRUE(window_.WaitForBlinks(4, kDeadline));
}

TEST_F(RoutingTest, CommandsPostedDuringADownloadRunAfterIt) {
  for (int i = 1; i <= 3; ++i) {
    camsim::AddPicture("P" + std::to_string(i) + ".BMP", camsim::MakeBmp(8, 8, i));
  }
  camsim::SetDelay("get_picture_file", 100);
  const testkit::TempDir directory("veltrop-routing");
  ASSERT_TRUE(directory.ok());
  camera_->SetDownloadDirectory(directory.path());

  StartWorkers();
  camera_->SignalStart();
  camsim::ClearCalls();
  interface_queue_.Push("FLUSH");
  ASSERT_TRUE(WaitUntil([] { return CountOf("get_picture_info") >= 1; }, kDeadline));
  interface_queue_.Push("TAKE");
  interface_queue_.Push("ZOOMP");
  ASSERT_TRUE(WaitUntil([] { return CountOf("set_focal_length") == 1; }, kDeadline));
  EXPECT_EQ(ExecutedOperations(),
            (std::vector<std::string>{"get_color_bal", "erase_all", "get_color_bal", "take_pic",
                                      "get_color_bal", "set_focal_length"}));
}

TEST_F(RoutingTest, StopFinishesTheRunningCommandAndDropsTheQueuedOnes) {
  camsim::SetDelay("take_pic", 200);
  StartWorkers();
  camera_->SignalStart();
  camsim::ClearCalls();
  camera_->Enqueue("TAKE");
  camera_->Enqueue("TAKE");
  camera_->Enqueue("TAKE");
  // The first command has begun once its LED blink was requested.
  ASSERT_TRUE(window_.WaitForBlinks(1, kDeadline));
  Stop();
  EXPECT_EQ(CountOf("take_pic"), 1u);
  EXPECT_EQ(camera_->queue().QueuedCommands(), 2u);
}

TEST_F(RoutingTest, StopReleasesAWorkerThatNeverStarted) {
  StartWorkers();
  interface_queue_.Push("TAKE");
  Stop();  // joins all three; a hang here is the failure
  EXPECT_EQ(CountOf("take_pic"), 0u);
  EXPECT_TRUE(window_.blinks().empty());
}

// The whole road of a key press: the simulated receiver's frame, the receiver worker, the output
// list, the forwarder, the camera worker and the simulated camera.
TEST(KeyPressRoadTest, ABoundKeyTakesAPictureAndAnUnboundKeyOnlyBlinks) {
  testkit::PointAllComPortsNowhere();
  testkit::SimulatedReceiver remote;
  ASSERT_TRUE(remote.ok());
  testkit::PointComPort(1, remote.device_path());
  camsim::Reset();
  InterfaceQueue interface_queue;
  CIrReceiver receiver(1);
  ASSERT_EQ(receiver.PortFound(), 1);
  CCamera camera;
  // Bytes 0 to 3 with bit 0x40 forced in byte 0, then "0000".
  receiver.SetKeyMap({{"040302410000", "TAKE"}});

  testkit::RecordingMainWindow window;
  MainWindowRef window_ref;
  window_ref.Set(&window);
  WorkerThreads workers(interface_queue, receiver, camera, window_ref);
  camera.SignalStart();
  receiver.StartReceiving();
  camsim::ClearCalls();

  ASSERT_TRUE(remote.SendFrame({0x55, 0x66, 0x77, 0x08, 0, 0}));  // bound to nothing
  ASSERT_TRUE(remote.SendFrame({0x01, 0x02, 0x03, 0x04, 0x99, 0x99}));
  EXPECT_TRUE(WaitUntil([] { return CountOf("take_pic") == 1; }, kDeadline));

  workers.Stop();
  // Two receiver blinks (one per key), one camera blink (one command).
  std::vector<testkit::BlinkRequest> blinks = window.blinks();
  EXPECT_EQ(std::count(blinks.begin(), blinks.end(), testkit::BlinkRequest{kReceiverLedId, 300}),
            2);
  EXPECT_EQ(std::count(blinks.begin(), blinks.end(), testkit::BlinkRequest{kCameraLedId, 250}), 1);
  EXPECT_EQ(CountOf("get_color_bal"), 1u);
  camsim::Reset();
}

}  // namespace
}  // namespace veltrop
