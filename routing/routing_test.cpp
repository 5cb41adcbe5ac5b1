#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camsim/camsim.h"
#include "receiver/ir_receiver.h"
#include "receiver/receiver_worker.h"
#include "routing/camera_worker.h"
#include "routing/forwarder.h"
#include "routing/interface_queue.h"
#include "testing/com_ports.h"
#include "testing/recording_main_window.h"
#include "testing/simulated_receiver.h"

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

// The forwarder and the camera worker over a simulated camera, and a receiver without a port
// whose output list stands for the keys' commands.
class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() {
    testkit::PointAllComPortsNowhere();
    camsim::Reset();
    camsim::ClearPictures();
    receiver_ = std::make_unique<CIrReceiver>(1);
    camera_ = std::make_unique<CCamera>();
    camera_->focal_length.words[0] = 100;
  }
  ~RoutingTest() override {
    Stop();
    camsim::Reset();
  }

  void StartForwarder() {
    forwarder_ = std::thread([this] { RunForwarder(interface_queue_, *receiver_, *camera_); });
  }
  void StartCameraWorker() {
    main_window_ref_.Set(&window_);
    camera_worker_ = std::thread([this] { RunCameraWorker(*camera_, main_window_ref_); });
  }
  void Stop() {
    camera_->SignalStop();
    if (forwarder_.joinable()) forwarder_.join();
    if (camera_worker_.joinable()) camera_worker_.join();
  }
  void AppendKeyCommand(const std::string& command) {
    std::lock_guard<std::mutex> hold(receiver_->output_lock);
    receiver_->output_list.push_back(command);
  }
  bool WaitForColorBalanceReads(size_t n) {
    return WaitUntil([&] { return CountOf("get_color_bal") >= n; }, kDeadline);
  }

  InterfaceQueue interface_queue_;
  std::unique_ptr<CIrReceiver> receiver_;
  std::unique_ptr<CCamera> camera_;
  testkit::RecordingMainWindow window_;
  MainWindowRef main_window_ref_;
  std::thread forwarder_;
  std::thread camera_worker_;
};

TEST_F(RoutingTest, CommandsRunInTheOrderTheyWerePosted) {
  StartForwarder();
  StartCameraWorker();
  camera_->SignalStart();
  camsim::ClearCalls();
  PostCommand(interface_queue_, "TAKE");
  PostCommand(interface_queue_, "ZOOMP");
  PostCommand(interface_queue_, "TAKE");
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
  PostCommand(interface_queue_, "TAKE");
  StartForwarder();
  StartCameraWorker();
  camera_->SignalStart();
  ASSERT_TRUE(WaitUntil([] { return CountOf("set_focal_length") == 1; }, kDeadline));
  EXPECT_EQ(ExecutedOperations(), (std::vector<std::string>{"get_color_bal", "take_pic",
                                                            "get_color_bal", "set_focal_length"}));
}

TEST_F(RoutingTest, CommandsPostedBeforeTheStartRunAfterIt) {
  StartForwarder();
  StartCameraWorker();
  PostCommand(interface_queue_, "TAKE");
  // The forwarder moves it into the camera queue, where it waits for the start.
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::lock_guard<std::mutex> hold(camera_->camera_queue_lock);
        return camera_->camera_queue.size() == 1;
      },
      kDeadline));
  EXPECT_EQ(CountOf("take_pic"), 0u);
  camera_->SignalStart();
  EXPECT_TRUE(WaitUntil([] { return CountOf("take_pic") == 1; }, kDeadline));
}

TEST_F(RoutingTest, RepeatedAndEmptyCommandsAreCarriedAndExecuted) {
  StartForwarder();
  StartCameraWorker();
  camera_->SignalStart();
  camsim::ClearCalls();
  PostCommand(interface_queue_, "TAKE");
  PostCommand(interface_queue_, "TAKE");
  PostCommand(interface_queue_, "");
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
  char directory[] = "/tmp/veltrop-routing-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  camera_->download_directory = directory;

  StartForwarder();
  StartCameraWorker();
  camera_->SignalStart();
  camsim::ClearCalls();
  PostCommand(interface_queue_, "FLUSH");
  ASSERT_TRUE(WaitUntil([] { return CountOf("get_picture_info") >= 1; }, kDeadline));
  PostCommand(interface_queue_, "TAKE");
  PostCommand(interface_queue_, "ZOOMP");
  ASSERT_TRUE(WaitUntil([] { return CountOf("set_focal_length") == 1; }, kDeadline));
  EXPECT_EQ(ExecutedOperations(),
            (std::vector<std::string>{"get_color_bal", "erase_all", "get_color_bal", "take_pic",
                                      "get_color_bal", "set_focal_length"}));
  std::filesystem::remove_all(directory);
}

TEST_F(RoutingTest, StopFinishesTheRunningCommandAndDropsTheQueuedOnes) {
  camsim::SetDelay("take_pic", 200);
  StartCameraWorker();
  camera_->SignalStart();
  camsim::ClearCalls();
  camera_->Enqueue("TAKE");
  camera_->Enqueue("TAKE");
  camera_->Enqueue("TAKE");
  // The first command has begun once its LED blink was requested.
  ASSERT_TRUE(window_.WaitForBlinks(1, kDeadline));
  camera_->SignalStop();
  camera_worker_.join();
  EXPECT_EQ(CountOf("take_pic"), 1u);
  std::lock_guard<std::mutex> hold(camera_->camera_queue_lock);
  EXPECT_EQ(camera_->camera_queue.size(), 2u);
}

TEST_F(RoutingTest, StopReleasesAWorkerThatNeverStarted) {
  StartForwarder();
  StartCameraWorker();
  PostCommand(interface_queue_, "TAKE");
  Stop();  // joins both; a hang here is the failure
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
  receiver.key_map["040302410000"] = "TAKE";

  testkit::RecordingMainWindow window;
  MainWindowRef window_ref;
  window_ref.Set(&window);
  std::thread receiver_worker([&] { RunReceiverWorker(receiver, window_ref); });
  std::thread camera_worker([&] { RunCameraWorker(camera, window_ref); });
  std::thread forwarder([&] { RunForwarder(interface_queue, receiver, camera); });
  camera.SignalStart();
  receiver.StartReceiving();
  camsim::ClearCalls();

  ASSERT_TRUE(remote.SendFrame({0x55, 0x66, 0x77, 0x08, 0, 0}));  // bound to nothing
  ASSERT_TRUE(remote.SendFrame({0x01, 0x02, 0x03, 0x04, 0x99, 0x99}));
  EXPECT_TRUE(WaitUntil([] { return CountOf("take_pic") == 1; }, kDeadline));

  receiver.SignalStop();
  camera.SignalStop();
  receiver_worker.join();
  camera_worker.join();
  forwarder.join();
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
