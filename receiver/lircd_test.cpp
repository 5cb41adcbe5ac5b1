// The receiver worker with keys from the real lircd (started by the test with the file driver)
// and, where it matters, a simulated serial receiver beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "receiver/ir_receiver.h"
#include "receiver/lircd_source.h"
#include "receiver/receiver_worker.h"
#include "testing/com_ports.h"
#include "testing/lircd_daemon.h"
#include "testing/recording_main_window.h"
#include "testing/simulated_receiver.h"

namespace veltrop {
namespace {

using std::chrono::seconds;
using testkit::LircdDaemon;
using testkit::WaitUntil;

std::string Code(const char* remote, const char* button) {
  return std::string(LircdKeyEvent(remote, button).Code());
}

class LircdWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LircdDaemon::Installed()) GTEST_SKIP() << "lircd is not installed (Debian package lirc)";
    testkit::PointAllComPortsNowhere();
    ASSERT_TRUE(lircd_.ok()) << "lircd did not start";
    window_ref_.Set(&window_);
  }
  void TearDown() override {
    if (worker_.joinable()) {
      receiver_->SignalStop();
      worker_.join();
    }
  }
  // A receiver on `port` (0: none) that also reads lircd, and its worker.
  void Start(int32_t port = -1) {
    receiver_ = std::make_unique<CIrReceiver>(port);
    receiver_->UseLircd(lircd_.socket_path(), [this](const std::string& text) {
      platform::MutexLock lock(log_lock_);
      log_.push_back(text);
    });
    receiver_->SetKeyMap({bindings_.begin(), bindings_.end()});
    worker_ = std::thread([this] { RunReceiverWorker(*receiver_, window_ref_); });
    receiver_->StartReceiving();
    ASSERT_TRUE(WaitUntil([&] { return Logged("connected"); }, seconds(10)));
  }
  std::vector<std::string> Output() { return receiver_->output_list().Snapshot(); }
  bool WaitForOutput(size_t count) {
    return WaitUntil([&] { return Output().size() >= count; }, seconds(10));
  }
  std::string LogText() {
    platform::MutexLock lock(log_lock_);
    std::string text;
    for (const std::string& line : log_) text += line + "\n";
    return text;
  }
  bool Logged(const std::string& part) {
    platform::MutexLock lock(log_lock_);
    for (const std::string& line : log_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  LircdDaemon lircd_;
  testkit::RecordingMainWindow window_;
  MainWindowRef window_ref_;
  std::vector<std::pair<std::string, std::string>> bindings_;
  std::unique_ptr<CIrReceiver> receiver_;
  std::thread worker_;
  platform::Mutex log_lock_;  // guards the log: lircd's source writes it on the worker
  std::vector<std::string> log_ GUARDED_BY(log_lock_);
};

TEST_F(LircdWorkerTest, APressIsOneKeyRepeatsAreNotAndTwoRemotesGiveTwoKeys) {
  bindings_ = {{Code("tv", "KEY_POWER"), "TAKE"},
               {Code("dvd", "KEY_POWER"), "ZOOM 20"},
               {Code("dvd", "KEY_OK"), "LAST"}};
  Start();
  ASSERT_TRUE(lircd_.Press("KEY_POWER", "tv"));
  ASSERT_TRUE(lircd_.Press("KEY_POWER", "tv", 1));  // the button held: repeats
  ASSERT_TRUE(lircd_.Press("KEY_POWER", "tv", 2));
  ASSERT_TRUE(lircd_.Press("KEY_POWER", "dvd"));
  ASSERT_TRUE(lircd_.Press("KEY_OK", "dvd"));
  // Lines are handled in order, so once the last press is, nothing of the repeats can follow.
  ASSERT_TRUE(
      WaitUntil([&] { return !Output().empty() && Output().back() == "LAST"; }, seconds(10)));
  EXPECT_EQ(Output(), (std::vector<std::string>{"TAKE", "ZOOM 20", "LAST"}));
  EXPECT_FALSE(window_.blinks().empty());
}

TEST_F(LircdWorkerTest, ALearntLircdKeyRunsItsCommandWhenPressedAgain) {
  Start();
  receiver_->SetCommandBeingLearnt("TAKE");
  receiver_->PublishLearnDialog(5);
  ASSERT_TRUE(lircd_.Press("KEY_1", "tv"));
  ASSERT_TRUE(window_.WaitForEndedDialogs(1, seconds(10)));
  EXPECT_EQ(window_.ended_dialogs(), (std::vector<testkit::EndDialogRequest>{{5, 0}}));
  ASSERT_TRUE(lircd_.Press("KEY_1", "tv"));
  ASSERT_TRUE(WaitForOutput(1));
  EXPECT_EQ(Output(), std::vector<std::string>{"TAKE"});
}

TEST_F(LircdWorkerTest, ALearntLircdKeyIsNamedByItsRemoteAndButtonAndForgottenWhileRunning) {
  bindings_ = {{Code("tv", "KEY_2"), "ZOOMP"}};  // from a key file without names
  Start();
  // Heard before the learn, so its names are known; a bound key after it shows that the worker
  // is done with it (lines are handled in order).
  ASSERT_TRUE(lircd_.Press("KEY_OK", "dvd"));
  ASSERT_TRUE(lircd_.Press("KEY_2", "tv"));
  ASSERT_TRUE(WaitForOutput(1));
  receiver_->SetCommandBeingLearnt("TAKE");
  receiver_->PublishLearnDialog(5);
  ASSERT_TRUE(lircd_.Press("KEY_OK", "dvd"));
  ASSERT_TRUE(window_.WaitForEndedDialogs(1, seconds(10)));
  const std::vector<CIrReceiver::BoundKey> bound = receiver_->BoundKeys();
  ASSERT_EQ(bound.size(), 2u);
  for (const CIrReceiver::BoundKey& key : bound) {
    if (key.command == "TAKE") {
      EXPECT_EQ(key.code, Code("dvd", "KEY_OK"));
      EXPECT_EQ(key.names, (LircdKeyName{"dvd", "KEY_OK"}));
    } else {
      EXPECT_EQ(key.names, LircdKeyName{});  // pressed, not learnt: only the file names keys
    }
  }

  // Forgotten from another thread while the worker runs: the press runs nothing any more.
  EXPECT_TRUE(receiver_->ForgetKey(Code("dvd", "KEY_OK")));
  EXPECT_FALSE(receiver_->ForgetKey(Code("dvd", "KEY_OK")));
  ASSERT_TRUE(lircd_.Press("KEY_OK", "dvd"));
  ASSERT_TRUE(lircd_.Press("KEY_2", "tv"));
  ASSERT_TRUE(WaitForOutput(2));
  EXPECT_EQ(Output(), (std::vector<std::string>{"ZOOMP", "ZOOMP"}));
  EXPECT_EQ(receiver_->KeysWithNames().second, KeyNames{});
}

TEST_F(LircdWorkerTest, SerialKeysArriveWhileLircdIsDownAndLircdKeysAgainOnceItIsBack) {
  testkit::SimulatedReceiver serial;
  ASSERT_TRUE(serial.ok());
  testkit::PointComPort(1, serial.device_path());
  const testkit::Frame frame = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00};
  bindings_ = {{"040302410000", "SERIAL"}, {Code("tv", "KEY_OK"), "LIRCD"}};
  Start(1);
  ASSERT_EQ(receiver_->PortFound(), 1);

  lircd_.Kill();
  // "closed the connection", or "Connection reset" when lircd died before it took the
  // connection in.
  ASSERT_TRUE(WaitUntil([&] { return Logged("; trying again every"); }, seconds(10))) << LogText();
  ASSERT_TRUE(serial.SendFrame(frame));
  ASSERT_TRUE(WaitForOutput(1));
  EXPECT_EQ(Output(), std::vector<std::string>{"SERIAL"});

  ASSERT_TRUE(lircd_.Start());
  // The worker tries again every second; a press sent before it is back is lost, so press until
  // one arrives.
  ASSERT_TRUE(WaitUntil(
      [&] {
        lircd_.Press("KEY_OK", "tv");
        return WaitUntil([&] { return Output().size() >= 2; }, std::chrono::milliseconds(300));
      },
      seconds(20)));
  EXPECT_EQ(Output()[1], "LIRCD");
  ASSERT_TRUE(serial.SendFrame(frame));
  ASSERT_TRUE(WaitForOutput(3));
  EXPECT_EQ(Output()[2], "SERIAL");
}

}  // namespace
}  // namespace veltrop
