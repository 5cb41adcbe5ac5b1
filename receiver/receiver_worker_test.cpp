// The receiver worker on its own thread against a simulated receiver, with a recording window.
#include "receiver/receiver_worker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "platform/serial_port.h"
#include "receiver/test_worker_clock.h"
#include "testing/com_ports.h"
#include "testing/recording_main_window.h"
#include "testing/simulated_receiver.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testkit::BlinkRequest;
using testkit::EndDialogRequest;
using testkit::Frame;
using testkit::SimulatedReceiver;
using testkit::WaitUntil;

constexpr Frame kFrameK = {0x01, 0x02, 0x03, 0x04, 0x55, 0x66};
constexpr Frame kFrameL = {0x4A, 0x0B, 0x0C, 0x0D, 0x00, 0x00};
constexpr Frame kFrameM = {0xC0, 0x00, 0x00, 0x7F, 0x12, 0x34};
const std::string kKeyK = "040302410000";
const std::string kKeyL = "0D0C0B4A0000";
const std::string kKeyM = "7F0000C00000";

constexpr BlinkRequest kReceiverBlink{kReceiverLedId, 300};

// CPU time the thread has used so far, in milliseconds.
double CpuMs(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return 0;
  clock_gettime(clock, &used);
  return used.tv_sec * 1e3 + used.tv_nsec / 1e6;
}

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::PointAllComPortsNowhere();
    ASSERT_TRUE(device_.ok());
    window_ref_.Set(&window_);
  }
  void TearDown() override { StopWorker(); }

  // Probes COM1 at `path` (the simulated device by default); the receiver must answer.
  void Connect(const std::string& path = "") {
    testkit::PointComPort(1, path.empty() ? device_.device_path() : path);
    receiver_ = std::make_unique<CIrReceiver>(1);
    ASSERT_EQ(receiver_->PortFound(), 1);
  }
  void StartWorker(bool start_receiving = true) {
    worker_ = std::thread([this] { worker_result_ = RunReceiverWorker(*receiver_, window_ref_); });
    if (start_receiving) receiver_->StartReceiving();
  }
  int StopWorker() {
    if (worker_.joinable()) {
      receiver_->SignalStop();
      worker_.join();
    }
    return worker_result_;
  }
  std::vector<std::string> Output() { return receiver_->output_list().Snapshot(); }
  bool WaitForOutput(size_t count) {
    return WaitUntil([&] { return Output().size() >= count; }, seconds(10));
  }
  // After a reopen: waits until `device` has read the greeting's reply, then sends `frame` until a
  // command comes of it (one sent while the port is being purged may be dropped). Returns how
  // many frames it sent, 0 when no command came.
  size_t SendUntilACommandArrives(SimulatedReceiver& device, const Frame& frame) {
    if (!WaitUntil([&] { return device.PendingInput() == 0; }, seconds(10))) return 0;
    size_t sent = 0;
    const bool arrived = WaitUntil(
        [&] {
          if (!Output().empty()) return true;
          device.SendFrame(frame);
          ++sent;
          return WaitUntil([&] { return !Output().empty(); }, milliseconds(500));
        },
        seconds(10));
    return arrived ? sent : 0;
  }
  // Each frame sent makes one `command` at most: a slow frame and the one sent after it may
  // both arrive, but nothing else may.
  void ExpectOnlyCommandsOf(size_t frames_sent, const std::string& command) {
    const std::vector<std::string> output = Output();
    EXPECT_FALSE(output.empty());
    EXPECT_LE(output.size(), frames_sent);
    EXPECT_EQ(output, std::vector<std::string>(output.size(), command));
  }

  SimulatedReceiver device_;
  testkit::RecordingMainWindow window_;
  MainWindowRef window_ref_;
  std::unique_ptr<CIrReceiver> receiver_;
  std::thread worker_;
  int worker_result_ = -1;
};

TEST_F(WorkerTest, KeysBlinkAndBoundOnesBecomeTheirCommandsInOrder) {
  Connect();
  receiver_->SetKeyMap({{kKeyK, "TAKE"}, {kKeyM, "ZOOM 20"}});
  StartWorker();
  ASSERT_TRUE(device_.SendFrame(kFrameL));  // unbound
  ASSERT_TRUE(window_.WaitForBlinks(1, seconds(10)));
  std::string three;
  for (const Frame& f : {kFrameK, kFrameL, kFrameM}) three.append(f.begin(), f.end());
  ASSERT_TRUE(device_.Send(three));
  ASSERT_TRUE(window_.WaitForBlinks(4, seconds(10)));
  ASSERT_TRUE(WaitForOutput(2));
  EXPECT_EQ(StopWorker(), 0);
  EXPECT_EQ(Output(), (std::vector<std::string>{"TAKE", "ZOOM 20"}));
  EXPECT_EQ(window_.blinks(), std::vector<BlinkRequest>(4, kReceiverBlink));
  EXPECT_EQ(receiver_->KeyCount(), 0);
  EXPECT_TRUE(window_.ended_dialogs().empty());
}

TEST_F(WorkerTest, InLearnModeTheNextKeyIsBoundAndTheDialogEndedInsteadOfExecuted) {
  Connect();
  receiver_->SetKeyMap({{kKeyK, "TAKE"}});
  StartWorker();
  receiver_->SetCommandBeingLearnt("ZOOMP");
  receiver_->PublishLearnDialog(42);
  ASSERT_TRUE(device_.SendFrame(kFrameK));
  ASSERT_TRUE(window_.WaitForEndedDialogs(1, seconds(10)));
  EXPECT_EQ(window_.ended_dialogs(), (std::vector<EndDialogRequest>{{42, 0}}));
  EXPECT_EQ(receiver_->LearnDialog(), kNoLearnDialog);
  EXPECT_EQ(receiver_->DisplacedCommand(), "TAKE");
  EXPECT_FALSE(receiver_->CancelLearning(42));

  ASSERT_TRUE(device_.SendFrame(kFrameK));  // learning is over: the key runs its new command
  ASSERT_TRUE(WaitForOutput(1));
  StopWorker();
  EXPECT_EQ(Output(), std::vector<std::string>{"ZOOMP"});
  EXPECT_EQ(window_.blinks(), std::vector<BlinkRequest>(2, kReceiverBlink));
}

TEST_F(WorkerTest, AfterACancelledLearnTheNextKeyIsDispatched) {
  Connect();
  receiver_->SetKeyMap({{kKeyK, "TAKE"}});
  StartWorker();
  receiver_->SetCommandBeingLearnt("ZOOMP");
  receiver_->PublishLearnDialog(7);
  ASSERT_TRUE(receiver_->CancelLearning(7));
  ASSERT_TRUE(device_.SendFrame(kFrameK));
  ASSERT_TRUE(WaitForOutput(1));
  StopWorker();
  EXPECT_EQ(Output(), std::vector<std::string>{"TAKE"});
  EXPECT_TRUE(window_.ended_dialogs().empty());
  EXPECT_EQ(receiver_->KeyMapSnapshot().at(kKeyK), "TAKE");
}

TEST_F(WorkerTest, AStopSeenBeforeAnyStepLeavesQueuedKeysUnhandled) {
  Connect();
  receiver_->SetKeyMap({{kKeyK, "TAKE"}});
  // Playing the worker before it starts: queue a key.
  ASSERT_TRUE(device_.SendFrame(kFrameK));
  ASSERT_TRUE(WaitUntil(
      [&] {
        receiver_->ReadStep();
        return receiver_->KeyCount() == 1;
      },
      seconds(10)));
  receiver_->SignalStop();
  StartWorker();
  worker_.join();
  EXPECT_EQ(worker_result_, 0);
  EXPECT_EQ(receiver_->KeyCount(), 1);
  EXPECT_TRUE(Output().empty());
  EXPECT_TRUE(window_.blinks().empty());
}

TEST_F(WorkerTest, AKeySentBeforeStartReceivingIsLost) {
  Connect();
  receiver_->SetKeyMap({{kKeyK, "EARLY"}, {kKeyL, "LATE"}});
  StartWorker(/*start_receiving=*/false);
  ASSERT_TRUE(device_.SendFrame(kFrameK));
  ASSERT_TRUE(WaitUntil([&] { return device_.PendingInput() == 6; }, seconds(10)));
  receiver_->StartReceiving();
  ASSERT_TRUE(device_.SendFrame(kFrameL));
  ASSERT_TRUE(WaitForOutput(1));
  StopWorker();
  EXPECT_EQ(Output(), std::vector<std::string>{"LATE"});
  EXPECT_EQ(window_.blinks().size(), 1u);
}

TEST_F(WorkerTest, AnIdleWorkerSleepsAndStillAnswersAtOnce) {
  Connect();
  receiver_->SetKeyMap({{kKeyK, "TAKE"}});
  StartWorker();
  const double before = CpuMs(worker_);
  std::this_thread::sleep_for(milliseconds(500));
  // A polling loop would have used the whole half second.
  EXPECT_LT(CpuMs(worker_) - before, 100.0);
  ASSERT_TRUE(device_.SendFrame(kFrameK));
  ASSERT_TRUE(WaitForOutput(1));
  EXPECT_EQ(StopWorker(), 0);
}

// Makes the serial port read device identities from the fake sysfs at `sysfs` (and take
// pseudo-terminals for devices) while it lives.
class FakeSysfs {
 public:
  explicit FakeSysfs(const std::string& sysfs) {
    platform::SetDeviceDirectoriesForTesting(
        {.sysfs = sysfs, .pseudo_terminals_for_testing = true});
  }
  ~FakeSysfs() { platform::SetDeviceDirectoriesForTesting({}); }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;
};

// A USB adapter as the fake sysfs shows it: the USB port it is plugged into and its serial
// number ("": one without a serial number).
struct Adapter {
  std::string usb_port;
  std::string serial;
};

// Makes the fake sysfs at `sysfs` say that the node of `device` belongs to `adapter`.
void FakeUsbAdapter(const std::string& sysfs, const std::string& device, const Adapter& adapter) {
  namespace fs = std::filesystem;
  struct stat node {};
  ASSERT_EQ(::stat(device.c_str(), &node), 0);
  const std::string& usb_port = adapter.usb_port;
  const std::string folder = sysfs + "/devices/usb1/" + usb_port;
  const std::string tty = folder + "/" + usb_port + ":1.0/ttyUSB0/tty/ttyUSB0";
  fs::create_directories(tty);
  std::ofstream(folder + "/idVendor") << "0403\n";
  std::ofstream(folder + "/idProduct") << "6001\n";
  if (!adapter.serial.empty()) std::ofstream(folder + "/serial") << adapter.serial << "\n";
  std::ofstream(folder + "/" + usb_port + ":1.0/bInterfaceNumber") << "00\n";
  fs::create_directories(sysfs + "/dev/char");
  fs::create_symlink(tty, sysfs + "/dev/char/" + std::to_string(major(node.st_rdev)) + ":" +
                              std::to_string(minor(node.st_rdev)));
}

// A receiver on COM1, reached by a name in the test's folder, hangs up; another device takes
// over the name, and then, in some cases, the same receiver comes back.
struct ReopenCase {
  std::string name;
  std::string link;  // the name COM1 leads to
  // The receiver's adapter, and the other device's, in a fake sysfs; none: plain
  // pseudo-terminals, which say nothing of who is behind them.
  std::optional<Adapter> lost, other;
  // The same receiver plugged in again, which must be reopened; none: nothing may be.
  std::optional<Adapter> back;
  bool mid_frame;  // the port hangs up with half a frame read
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class WorkerReopenTest : public WorkerTest, public ::testing::WithParamInterface<ReopenCase> {
 protected:
  testkit::TestWorkerClock clock_;  // outlives the worker, which TearDown ends
};

// The worker runs on a clock of the test's, which moves only when the test steps it: each step
// is one reopen interval, and the worker has acted on it (tried the port once, or found nothing
// to try) and waits again before the step ends.
TEST_P(WorkerReopenTest, ALostReceiverIsReopenedOnlyWhenItsDeviceComesBack) {
  const ReopenCase& c = GetParam();
  const testkit::TempDir temp("veltrop-reopen");
  ASSERT_TRUE(temp.ok());
  const std::string sysfs = temp.path() + "/sys";
  const std::string link = temp.path() + "/" + c.link;
  SimulatedReceiver other;
  SimulatedReceiver back;
  ASSERT_TRUE(other.ok() && back.ok());
  std::optional<FakeSysfs> directories;
  if (c.lost) {
    FakeUsbAdapter(sysfs, device_.device_path(), *c.lost);
    FakeUsbAdapter(sysfs, other.device_path(), *c.other);
    if (c.back) FakeUsbAdapter(sysfs, back.device_path(), *c.back);
    directories.emplace(sysfs);
  }
  ASSERT_EQ(::symlink(device_.device_path().c_str(), link.c_str()), 0);
  Connect(link);
  receiver_->SetWorkerClock(clock_);
  receiver_->SetKeyMap({{kKeyK, "TAKE"}});
  platform::Mutex news_lock;
  std::vector<std::string> news;  // what the log hears of the port
  receiver_->SetPortNews([&](const std::string& text) {
    platform::MutexLock lock(news_lock);
    news.push_back(text);
  });
  const auto heard = [&] {
    platform::MutexLock lock(news_lock);
    return news;
  };
  StartWorker();

  if (c.mid_frame) {
    ASSERT_TRUE(device_.Send(std::string("\x01\x02\x03", 3)));
    ASSERT_TRUE(WaitUntil([&] { return device_.PendingInput() == 0; }, seconds(10)));
  }
  std::optional<size_t> wait = clock_.WaitForWaitAfter(0);  // idle on the open port
  ASSERT_TRUE(wait);
  device_.HangUp();
  ::unlink(link.c_str());  // the link goes with the device, and comes back for another one
  ASSERT_EQ(::symlink(other.device_path().c_str(), link.c_str()), 0);
  wait = clock_.WaitForWaitAfter(*wait);  // the port let go
  ASSERT_TRUE(wait);
  const size_t waits_after_hang_up = *wait;
  for (int step = 0; step < 4; ++step) {
    clock_.Advance(milliseconds(kReopenIntervalMs));
    wait = clock_.WaitForWaitAfter(*wait);
    ASSERT_TRUE(wait);
  }
  EXPECT_EQ(*wait, waits_after_hang_up + 4);  // one wait a step: no spinning on the dead port
  EXPECT_EQ(other.ReceivedBytes(), "");       // never reset, greeted or locked
  EXPECT_EQ(other.greetings(), 0);
  EXPECT_TRUE(window_.blinks().empty());
  EXPECT_EQ(receiver_->KeyCount(), 0);
  // Told once, however often it is tried again.
  EXPECT_EQ(heard(), std::vector<std::string>{
                         c.back ? "the receiver on COM1 went away; it is used again when it "
                                  "comes back"
                                : "the receiver on COM1 went away and cannot be told apart from "
                                  "another device: its keys are off until Veltrop starts again"});
  if (!c.back) {
    EXPECT_EQ(StopWorker(), 0);  // the stop still ends it at once
    return;
  }

  ::unlink(link.c_str());
  ASSERT_EQ(::symlink(back.device_path().c_str(), link.c_str()), 0);
  clock_.Advance(milliseconds(kReopenIntervalMs));
  ASSERT_TRUE(back.WaitForGreetings(1, seconds(10)));
  const size_t sent = SendUntilACommandArrives(back, kFrameK);
  ASSERT_GT(sent, 0u);
  EXPECT_EQ(StopWorker(), 0);
  ExpectOnlyCommandsOf(sent, "TAKE");  // a partial frame before the hang-up made no key
  EXPECT_EQ(other.greetings(), 0);
  ASSERT_EQ(heard().size(), 2u);
  EXPECT_EQ(heard()[1], "the receiver on COM1 is back");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WorkerReopenTest,
    ::testing::Values(
        // The next terminal opened takes a lost pseudo-terminal's number, so a lost one is
        // never opened again, even when its name leads to a terminal once more. (The link is
        // replaced at once, so the worker could not reach another process's terminal even if
        // it tried.)
        ReopenCase{.name = "APseudoTerminalIsNeverReopened",
                   .link = "com1",
                   .lost = std::nullopt,
                   .other = std::nullopt,
                   .back = std::nullopt,
                   .mid_frame = true},
        // Reached by its link in /dev/serial/by-id/, a receiver is reopened only when the link
        // leads to an adapter with its serial number again.
        ReopenCase{.name = "AByIdLinkIsReopenedOnlyForItsSerialNumber",
                   .link = "usb-UIR_receiver_RECEIVER1-if00-port0",
                   .lost = Adapter{"1-1", "RECEIVER1"},
                   .other = Adapter{"1-2", ""},
                   .back = Adapter{"1-1", "RECEIVER1"},
                   .mid_frame = true},
        // An adapter without a serial number shares its by-id name with every adapter of its
        // kind: lost, it is never opened again, even when the same kind comes back.
        ReopenCase{.name = "AByIdLinkWithoutSerialNumberIsNeverReopened",
                   .link = "usb-Prolific_USB-Serial_Controller-if00-port0",
                   .lost = Adapter{"1-1", ""},
                   .other = Adapter{"1-1", ""},
                   .back = std::nullopt,
                   .mid_frame = false},
        // Reached by a name that is no by-id link, a lost adapter is known again by its USB
        // vendor, product and serial number, also in another USB port.
        ReopenCase{.name = "AUsbAdapterIsReopenedOnlyForItsSerialNumber",
                   .link = "ttyUSB0",
                   .lost = Adapter{"1-1", "RECEIVER1"},
                   .other = Adapter{"1-2", "SOMETHINGELSE"},
                   .back = Adapter{"1-3", "RECEIVER1"},
                   .mid_frame = false}),
    [](const ::testing::TestParamInfo<ReopenCase>& param_info) { return param_info.param.name; });

// A key arriving while the user dismisses the waiting dialog: exactly one side wins, the
// dialog handle ends up none, and the key map agrees with what the window is told.
TEST_F(WorkerTest, AKeyAndADismissalTogetherAlwaysEndConsistently) {
  Connect();
  receiver_->SetKeyMap({{kKeyK, "OLD"}});
  StartWorker();
  std::mt19937 random(12345);
  std::string binding = "OLD";
  int dismissals_won = 0;
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const LearnDialogHandle dialog = 1000 + i;
    const std::string command = "CMD " + std::to_string(i);
    const size_t outputs = Output().size();
    const size_t ended = window_.ended_dialogs().size();
    receiver_->SetCommandBeingLearnt(command);
    receiver_->PublishLearnDialog(dialog);
    ASSERT_TRUE(device_.SendFrame(kFrameK));
    // Dismiss within the time a key takes to reach the worker, or a little later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 150);
    while (std::chrono::steady_clock::now() < until) {
    }
    const bool dismissed = receiver_->CancelLearning(dialog);
    ASSERT_TRUE(WaitUntil(
        [&] { return Output().size() > outputs || window_.ended_dialogs().size() > ended; },
        seconds(10)));
    EXPECT_EQ(receiver_->LearnDialog(), kNoLearnDialog);
    if (dismissed) {
      ++dismissals_won;
      EXPECT_EQ(window_.ended_dialogs().size(), ended);
      ASSERT_EQ(Output().size(), outputs + 1);
      EXPECT_EQ(Output().back(), binding);  // dispatched with the binding it had
    } else {
      ASSERT_EQ(window_.ended_dialogs().size(), ended + 1);
      EXPECT_EQ(window_.ended_dialogs().back(), (EndDialogRequest{dialog, 0}));
      EXPECT_EQ(Output().size(), outputs);
      binding = command;
    }
  }
  StopWorker();
  EXPECT_EQ(receiver_->KeyMapSnapshot(), (std::map<std::string, std::string>{{kKeyK, binding}}));
  std::printf("dismissal won %d of 200 races\n", dismissals_won);
}

}  // namespace
}  // namespace veltrop
