#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "receiver/ir_receiver.h"
#include "testing/recording_main_window.h"
#include "testing/simulated_receiver.h"

namespace veltrop {
namespace {

using std::chrono::seconds;
using testkit::Frame;
using testkit::SimulatedReceiver;
using testkit::WaitUntil;

// A receiver reading a simulated device without the probe: the test thread plays the worker. The
// port's clock is the test's: it moves only when a test moves it, so how long the pieces of a
// frame take to arrive never counts as a gap between bytes.
class FrameReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.ok());
    int fd = ::open(device_.device_path().c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios raw;
    ASSERT_EQ(::tcgetattr(fd, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &raw), 0);
    receiver_.AdoptPort(fd);
    receiver_.SetPortClockForTesting([this] { return now_ms_; });
  }

  // Sends bytes and waits until the port holds them, so the next step sees them all.
  void SendAndSettle(const std::string& bytes) {
    const int before = device_.PendingInput();
    ASSERT_TRUE(device_.Send(bytes));
    ASSERT_TRUE(
        WaitUntil([&] { return device_.PendingInput() >= before + static_cast<int>(bytes.size()); },
                  seconds(5)));
  }
  static std::string Bytes(const Frame& frame) {
    return std::string(reinterpret_cast<const char*>(frame.data()), frame.size());
  }
  std::string QueuedCode(size_t i) {
    return std::string(receiver_.key_queue_for_testing().Snapshot().at(i).Code());
  }

  SimulatedReceiver device_;
  CIrReceiver receiver_{-1};
  int64_t now_ms_ = 0;  // the port's clock
};

struct CodeCase {
  Frame frame;
  const char* code;
};

TEST_F(FrameReaderTest, FramesBecomeTwelveDigitCodesWithBit40SetAndBytesFourAndFiveLeftOut) {
  const CodeCase cases[] = {
      {{0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A}, "5634124F0000"},
      {{0x4F, 0x12, 0x34, 0x56, 0x00, 0x00}, "5634124F0000"},
      {{0xC3, 0x00, 0xFF, 0x01, 0x11, 0x22}, "01FF00C30000"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "000000400000"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FFFFFFFF0000"},
  };
  for (const CodeCase& c : cases) {
    SendAndSettle(Bytes(c.frame));
    EXPECT_TRUE(receiver_.ReadStep()) << c.code;
  }
  ASSERT_EQ(receiver_.KeyCount(), 5);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(QueuedCode(i), cases[i].code);
    EXPECT_EQ(receiver_.key_queue_for_testing().Snapshot()[i].code[kKeyCodeLength], '\0');
  }
}

TEST_F(FrameReaderTest, AFrameSplitOverSeveralStepsQueuesOneEventOnTheStepThatCompletesIt) {
  const std::string frame = Bytes({0xC3, 0x00, 0xFF, 0x01, 0x11, 0x22});
  EXPECT_FALSE(receiver_.ReadStep());  // nothing yet
  EXPECT_TRUE(receiver_.ReadPending());
  SendAndSettle(frame.substr(0, 2));
  EXPECT_FALSE(receiver_.ReadStep());
  EXPECT_TRUE(receiver_.ReadPending());
  SendAndSettle(frame.substr(2, 3));
  EXPECT_FALSE(receiver_.ReadStep());
  EXPECT_TRUE(receiver_.ReadPending());
  EXPECT_EQ(receiver_.KeyCount(), 0);
  now_ms_ += kFrameGapMs;  // a gap of exactly kFrameGapMs still belongs to the frame
  SendAndSettle(frame.substr(5));
  EXPECT_TRUE(receiver_.ReadStep());
  EXPECT_FALSE(receiver_.ReadPending());
  EXPECT_EQ(receiver_.BytesTransferred(), 6u);
  ASSERT_EQ(receiver_.KeyCount(), 1);
  EXPECT_EQ(QueuedCode(0), "01FF00C30000");
  EXPECT_FALSE(receiver_.ReadStep());  // no second event from the same bytes
  EXPECT_EQ(receiver_.KeyCount(), 1);
}

TEST_F(FrameReaderTest, BackToBackFramesAreReadOnePerStepInOrder) {
  SendAndSettle(Bytes({0x01, 0, 0, 0, 0, 0}) + Bytes({0x02, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(receiver_.ReadStep());
  EXPECT_EQ(receiver_.KeyCount(), 1);
  EXPECT_TRUE(receiver_.ReadStep());  // the new read completes at once
  ASSERT_EQ(receiver_.KeyCount(), 2);
  EXPECT_EQ(QueuedCode(0), "000000410000");
  EXPECT_EQ(QueuedCode(1), "000000420000");
  EXPECT_FALSE(receiver_.ReadStep());
}

TEST_F(FrameReaderTest, AStrayByteIsDroppedAfterTheGapAndTheFramesAfterItReadWhole) {
  SendAndSettle("\x7E");
  EXPECT_FALSE(receiver_.ReadStep());
  ASSERT_TRUE(WaitUntil([&] { return device_.PendingInput() == 0; }, seconds(5)));
  now_ms_ += kFrameGapMs + 1;
  std::string ten;
  for (uint8_t i = 0; i < 10; ++i) ten += Bytes({0x01, i, 0, 0, 0, 0});
  SendAndSettle(ten);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(receiver_.ReadStep()) << i;
  ASSERT_EQ(receiver_.KeyCount(), 10);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(QueuedCode(i), "00000" + std::string{"0123456789"[i]} + "410000") << i;
  }
  EXPECT_FALSE(receiver_.ReadStep());
}

TEST_F(FrameReaderTest, TheQueueTakesA101stEventAndDropsTheNext) {
  for (size_t i = 0; i < kKeyQueueLimit; ++i) receiver_.key_queue_for_testing().Push(CKeyEvent{});
  SendAndSettle(Bytes({0x01, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(receiver_.ReadStep());
  EXPECT_EQ(receiver_.KeyCount(), 101);
  SendAndSettle(Bytes({0x02, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(receiver_.ReadStep());
  EXPECT_EQ(receiver_.KeyCount(), 101);
  EXPECT_EQ(QueuedCode(100), "000000410000");
  // The dropped frame was consumed: the next one reads whole.
  EXPECT_EQ(device_.PendingInput(), 0);
  EXPECT_FALSE(receiver_.ReadPending());
  receiver_.key_queue_for_testing().TakeAll();
  SendAndSettle(Bytes({0x03, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(receiver_.ReadStep());
  EXPECT_EQ(QueuedCode(0), "000000430000");
}

TEST_F(FrameReaderTest, UnpluggingMidFrameEndsTheReadWithoutAnEventAndLetsThePortGo) {
  SendAndSettle(Bytes({0x01, 0x02, 0x03, 0, 0, 0}).substr(0, 3));
  EXPECT_FALSE(receiver_.ReadStep());
  EXPECT_TRUE(receiver_.ReadPending());
  device_.HangUp();
  EXPECT_FALSE(receiver_.ReadStep());
  EXPECT_FALSE(receiver_.ReadPending());  // not stuck on a read that has ended
  EXPECT_FALSE(receiver_.PortOpen());
  EXPECT_EQ(receiver_.KeyCount(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(receiver_.ReadStep());
  // An adopted port is not reopened: the wait is for the stop event alone.
  receiver_.SignalStop();
  receiver_.WaitForPort();
  EXPECT_TRUE(receiver_.TakeStop());
}

TEST_F(FrameReaderTest, WithoutAPortNoStepReadsAnything) {
  CIrReceiver unconnected(-1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(unconnected.ReadStep());
  EXPECT_FALSE(unconnected.ReadPending());
  EXPECT_EQ(unconnected.KeyCount(), 0);
  EXPECT_EQ(unconnected.StatusText(), "");
}

}  // namespace
}  // namespace veltrop
