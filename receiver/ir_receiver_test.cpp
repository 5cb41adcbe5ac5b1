#include "receiver/ir_receiver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/com_ports.h"
#include "testing/recording_main_window.h"
#include "testing/simulated_receiver.h"

namespace veltrop {
namespace {

using testkit::PointAllComPortsNowhere;
using testkit::PointComPort;
using testkit::SimulatedReceiver;

// Whether another program could take the device now, i.e. the receiver let it go.
bool DeviceIsFree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { PointAllComPortsNowhere(); }
};

TEST_F(ProbeTest, PortZeroTriesThePortsInTurnAndKeepsTheFirstThatAnswers) {
  SimulatedReceiver com3;
  SimulatedReceiver com4;
  ASSERT_TRUE(com3.ok() && com4.ok());
  PointComPort(3, com3.device_path());
  PointComPort(4, com4.device_path());

  CIrReceiver receiver(0);
  EXPECT_EQ(receiver.PortFound(), 3);
  EXPECT_EQ(receiver.StatusText(), "");
  EXPECT_EQ(receiver.LastError(), platform::kErrorNoSuchDevice);  // from COM2, the last failure
  EXPECT_EQ(receiver.BytesTransferred(), 2u);
  EXPECT_TRUE(receiver.PortOpen());
  EXPECT_EQ(com3.greetings(), 1);
  EXPECT_EQ(com3.ReceivedBytes(), "IR");
  EXPECT_EQ(com4.ReceivedBytes(), "");  // never tried
  EXPECT_TRUE(DeviceIsFree(com4.device_path()));
  EXPECT_FALSE(DeviceIsFree(com3.device_path()));

  termios settings;
  ASSERT_TRUE(com3.GetLineSettings(&settings));
  EXPECT_EQ(cfgetispeed(&settings), B9600);
  EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(ProbeTest, WithNoPortAtAllNothingIsFoundAndTheLastTextStays) {
  CIrReceiver receiver(0);
  EXPECT_EQ(receiver.PortFound(), 0);
  EXPECT_EQ(receiver.StatusText(), kTextPortDoesNotExist);
  EXPECT_EQ(receiver.LastError(), 2);
  EXPECT_FALSE(receiver.PortOpen());
}

TEST_F(ProbeTest, AGivenPortIsTheOnlyOneTried) {
  SimulatedReceiver com2;
  ASSERT_TRUE(com2.ok());
  PointComPort(2, com2.device_path());
  CIrReceiver receiver(1);
  EXPECT_EQ(receiver.PortFound(), 0);
  EXPECT_EQ(receiver.StatusText(), kTextPortDoesNotExist);
  EXPECT_EQ(receiver.LastError(), 2);
  EXPECT_EQ(com2.ReceivedBytes(), "");
}

TEST_F(ProbeTest, PortNumbersOutsideZeroToFourTryNothing) {
  SimulatedReceiver com1;
  ASSERT_TRUE(com1.ok());
  PointComPort(1, com1.device_path());
  for (int32_t port : {-1, 5, 100}) {
    CIrReceiver receiver(port);
    EXPECT_EQ(receiver.PortFound(), 0) << port;
    EXPECT_EQ(receiver.StatusText(), "") << port;
  }
  EXPECT_EQ(com1.ReceivedBytes(), "");
}

TEST_F(ProbeTest, APortHeldByAnotherProgramIsDeniedWithTextB) {
  SimulatedReceiver com1;
  ASSERT_TRUE(com1.ok());
  PointComPort(1, com1.device_path());
  int other = ::open(com1.device_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

  CIrReceiver receiver(1);
  EXPECT_EQ(receiver.PortFound(), 0);
  EXPECT_EQ(receiver.StatusText(), kTextAccessDenied);
  EXPECT_EQ(receiver.LastError(), 5);
  EXPECT_EQ(com1.ReceivedBytes(), "");
  ::close(other);
}

TEST_F(ProbeTest, ADeviceWithoutLineSettingsIsSkippedSilently) {
  testkit::NoTerminalDevice device;
  ASSERT_FALSE(device.path().empty());
  PointComPort(1, device.path());
  CIrReceiver receiver(1);
  EXPECT_EQ(receiver.PortFound(), 0);
  EXPECT_EQ(receiver.StatusText(), "");
  EXPECT_EQ(receiver.LastError(), 0);
  EXPECT_FALSE(receiver.PortOpen());
}

struct ReplyCase {
  const char* name;
  std::string reply;
  bool accepted;
};

class GreetingReplyTest : public ProbeTest, public ::testing::WithParamInterface<ReplyCase> {};

// Any two bytes already waiting are an answer; fewer in time are not. A rejected port is left
// as it was found: lines dropped, old settings back, free for others.
TEST_P(GreetingReplyTest, DecidesOnTheCountOfReplyBytesAlone) {
  const ReplyCase& c = GetParam();
  SimulatedReceiver com1;
  ASSERT_TRUE(com1.ok());
  com1.SetGreetingReply(c.reply);
  PointComPort(1, com1.device_path());
  termios before;
  ASSERT_TRUE(com1.GetLineSettings(&before));

  CIrReceiver receiver(1);
  EXPECT_EQ(com1.greetings(), 1);
  EXPECT_EQ(receiver.StatusText(), "");
  if (c.accepted) {
    EXPECT_EQ(receiver.PortFound(), 1);
    EXPECT_FALSE(DeviceIsFree(com1.device_path()));
    return;
  }
  EXPECT_EQ(receiver.PortFound(), 0);
  EXPECT_FALSE(receiver.PortOpen());
  EXPECT_TRUE(DeviceIsFree(com1.device_path()));
  termios after;
  ASSERT_TRUE(com1.GetLineSettings(&after));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, GreetingReplyTest,
    ::testing::Values(ReplyCase{"Ok", "OK", true},
                      ReplyCase{"AnyTwoBytes", std::string("\x00\xFF", 2), true},
                      ReplyCase{"OneByte", "O", false}, ReplyCase{"Silent", "", false}),
    [](const ::testing::TestParamInfo<ReplyCase>& param_info) { return param_info.param.name; });

TEST_F(ProbeTest, AThirdReplyByteIsPurgedAndTheFirstFrameReadsWhole) {
  SimulatedReceiver com1;
  ASSERT_TRUE(com1.ok());
  com1.SetGreetingReply("OKX");
  PointComPort(1, com1.device_path());
  CIrReceiver receiver(1);
  ASSERT_EQ(receiver.PortFound(), 1);
  EXPECT_EQ(com1.PendingInput(), 0);

  ASSERT_TRUE(com1.SendFrame({0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!receiver.ReadStep() && std::chrono::steady_clock::now() < deadline) {
    receiver.WaitForPort();
  }
  const std::vector<CKeyEvent> keys = receiver.key_queue_for_testing().Snapshot();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.front().Code(), "5634124F0000");
}

// What the receiver sees of the probe: the line settings (output flow control off), then,
// after 250 ms with DTR and RTS down and 250 ms with them up (lines a pseudo-terminal cannot
// show), the purge, "I" and "R", and the purge that follows the reply, read no sooner than 100 ms
// after "R". The simulation sees each event at or after the moment it happened, so the times
// from the start of the probe are lower bounds that no slow machine can break.
TEST_F(ProbeTest, TheHandshakeSetsTheLineThenResetsThenGreetsAndTakesItsPauses) {
  using std::chrono::milliseconds;
  SimulatedReceiver com1;
  ASSERT_TRUE(com1.ok());
  PointComPort(1, com1.device_path());
  const auto started = std::chrono::steady_clock::now();
  CIrReceiver receiver(1);
  ASSERT_EQ(receiver.PortFound(), 1);
  ASSERT_TRUE(
      testkit::WaitUntil([&] { return com1.Timeline().size() >= 5; }, std::chrono::seconds(10)));
  const std::vector<testkit::LineEvent> timeline = com1.Timeline();
  std::string order;
  for (const testkit::LineEvent& event : timeline) {
    switch (event.kind) {
      case testkit::LineEvent::Kind::kFlowOff:
        order += "settings ";
        break;
      case testkit::LineEvent::Kind::kFlowOn:
        order += "flow-on ";
        break;
      case testkit::LineEvent::Kind::kFlush:
        order += "purge ";
        break;
      case testkit::LineEvent::Kind::kByte:
        order += std::string(1, static_cast<char>(event.byte)) + " ";
        break;
    }
  }
  EXPECT_EQ(order, "settings purge I R purge ");
  ASSERT_EQ(timeline.size(), 5u);
  // Lines down 250 ms, up 250 ms.
  EXPECT_GE(timeline[1].seen - started, milliseconds(500));
  // Then 2 ms, "I" and its 10 ms, 2 ms, "R" and its 10 ms, and the 100 ms reply window.
  EXPECT_GE(timeline[4].seen - started, milliseconds(500 + 2 + 10 + 2 + 10 + 100));
}

TEST_F(ProbeTest, TheDestructorLetsThePortGo) {
  SimulatedReceiver com1;
  ASSERT_TRUE(com1.ok());
  PointComPort(1, com1.device_path());
  {
    CIrReceiver receiver(1);
    ASSERT_EQ(receiver.PortFound(), 1);
    EXPECT_FALSE(DeviceIsFree(com1.device_path()));
  }
  EXPECT_TRUE(DeviceIsFree(com1.device_path()));
}

TEST(WriteByteTest, AWriteToAClosedPortSetsTheTextAndLeavesTheErrorAlone) {
  CIrReceiver receiver(-1);
  receiver.SetLastErrorForTesting(1234);
  receiver.WriteByte(0x49);
  EXPECT_EQ(receiver.StatusText(), kTextWriteFailed);
  EXPECT_EQ(receiver.LastError(), 1234);
}

}  // namespace
}  // namespace veltrop
