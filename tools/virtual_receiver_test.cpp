#include "tools/virtual_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "tools/pseudo_terminal.h"

namespace veltrop::tools {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Generous: only a broken receiver takes this long.
constexpr auto kDeadline = std::chrono::seconds(10);

// The host's end: opens the slave as Veltrop opens its port.
class Host {
 public:
  explicit Host(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
      cfmakeraw(&settings);
      tcsetattr(fd_, TCSANOW, &settings);
    }
  }
  ~Host() { Close(); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool is_open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `count` bytes have come or the deadline passes; returns what came.
  std::string Read(size_t count) {
    std::string got;
    const auto end = steady_clock::now() + kDeadline;
    while (got.size() < count && steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[64];
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
};

// Records the receiver's notices, which come from its worker thread.
class NoticeLog {
 public:
  VirtualReceiver::Listener listener() {
    return [this](VirtualReceiver::Notice notice) {
      platform::MutexLock lock(mutex_);
      notices_.push_back(notice);
      changed_.NotifyAll();
    };
  }
  // Waits until `notice` came at least `count` times.
  bool WaitFor(VirtualReceiver::Notice notice, size_t count = 1) {
    platform::MutexLock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (CountLocked(notice) < count && changed_.WaitUntil(mutex_, deadline)) {
    }
    return CountLocked(notice) >= count;
  }
  size_t Count(VirtualReceiver::Notice notice) {
    platform::MutexLock lock(mutex_);
    return CountLocked(notice);
  }

 private:
  size_t CountLocked(VirtualReceiver::Notice notice) const REQUIRES(mutex_) {
    size_t count = 0;
    for (auto n : notices_) count += n == notice;
    return count;
  }

  platform::Mutex mutex_;      // guards notices_
  platform::CondVar changed_;  // notices_ grew
  std::vector<VirtualReceiver::Notice> notices_ GUARDED_BY(mutex_);
};

std::string FrameText(const Frame& frame) {
  return std::string(reinterpret_cast<const char*>(frame.data()), frame.size());
}

std::unique_ptr<VirtualReceiver> StartedReceiver(NoticeLog* log) {
  std::string error;
  auto receiver = VirtualReceiver::Create(&error);
  EXPECT_NE(receiver, nullptr) << error;
  if (receiver && !receiver->Start(log->listener(), &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return receiver;
}

TEST(VirtualReceiverTest, AnswersGreetingHoweverItArrives) {
  const std::vector<std::vector<std::string>> greetings = {
      {"IR"},
      {"I", "R"},
      {"line noise\x01", "I", "R"},
      {"I", "I", "R"},
  };
  for (const auto& writes : greetings) {
    NoticeLog log;
    auto receiver = StartedReceiver(&log);
    ASSERT_NE(receiver, nullptr);
    Host host(receiver->slave_path());
    ASSERT_TRUE(host.is_open());
    for (const std::string& bytes : writes) {  // each write read on its own
      const size_t reads = log.Count(VirtualReceiver::Notice::kRead);
      host.Write(bytes);
      ASSERT_TRUE(log.WaitFor(VirtualReceiver::Notice::kRead, reads + 1));
    }
    EXPECT_EQ(host.Read(2), "OK") << writes.front();
    EXPECT_TRUE(log.WaitFor(VirtualReceiver::Notice::kGreeted));
    EXPECT_EQ(receiver->greetings_answered(), 1u);
  }
}

TEST(VirtualReceiverTest, AnswersEveryGreeting) {
  NoticeLog log;
  auto receiver = StartedReceiver(&log);
  ASSERT_NE(receiver, nullptr);
  Host host(receiver->slave_path());
  for (int i = 0; i < 3; ++i) {
    host.Write("I");
    host.Write("R");
    EXPECT_EQ(host.Read(2), "OK") << "greeting " << i;
  }
  // The count goes up just after the reply is written, so the host may read it first.
  const auto end = steady_clock::now() + kDeadline;
  while (receiver->greetings_answered() < 3 && steady_clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(receiver->greetings_answered(), 3u);
}

TEST(VirtualReceiverTest, DeliversEachButtonsFrameWhole) {
  NoticeLog log;
  auto receiver = StartedReceiver(&log);
  ASSERT_NE(receiver, nullptr);
  Host host(receiver->slave_path());
  for (const RemoteButton& button : RemoteButtons()) {
    std::string error;
    ASSERT_TRUE(receiver->SendFrame(button.frame, &error)) << error;
    EXPECT_EQ(host.Read(6), FrameText(button.frame)) << button.label;
  }
}

TEST(VirtualReceiverTest, KeepsServingAfterTheHostClosesThePort) {
  NoticeLog log;
  auto receiver = StartedReceiver(&log);
  ASSERT_NE(receiver, nullptr);
  {
    Host first(receiver->slave_path());
    first.Write("IR");
    EXPECT_EQ(first.Read(2), "OK");
  }
  // With the host gone the worker sleeps instead of waking on a dead line.
  const uint64_t before = receiver->wakeups();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_LT(receiver->wakeups() - before, 5u);
  EXPECT_EQ(log.Count(VirtualReceiver::Notice::kHungUp), 0u);

  Host second(receiver->slave_path());
  ASSERT_TRUE(second.is_open());
  second.Write("IR");
  EXPECT_EQ(second.Read(2), "OK");
  std::string error;
  ASSERT_TRUE(receiver->SendFrame(RemoteButtons()[0].frame, &error)) << error;
  EXPECT_EQ(second.Read(6), FrameText(RemoteButtons()[0].frame));
}

TEST(VirtualReceiverTest, HungUpMasterDoesNotSpinAndResumes) {
  // A master whose slave nobody holds reports a hang-up on every poll.
  NoticeLog log;  // outlives the receiver, which calls it until it stops
  PseudoTerminal pty;
  std::string error;
  ASSERT_TRUE(OpenPseudoTerminal(&pty, /*raw=*/true, &error)) << error;
  close(pty.slave);
  VirtualReceiver receiver(pty.master, -1, pty.slave_path);
  ASSERT_TRUE(receiver.Start(log.listener(), &error)) << error;
  ASSERT_TRUE(log.WaitFor(VirtualReceiver::Notice::kHungUp));

  const uint64_t before = receiver.wakeups();
  std::this_thread::sleep_for(milliseconds(500));
  // A spinning worker wakes many thousand times here; a backing-off one a handful.
  EXPECT_LT(receiver.wakeups() - before, 20u);
  EXPECT_EQ(log.Count(VirtualReceiver::Notice::kHungUp), 1u);

  Host host(pty.slave_path);
  ASSERT_TRUE(host.is_open());
  host.Write("IR");
  EXPECT_EQ(host.Read(2), "OK");
  EXPECT_TRUE(log.WaitFor(VirtualReceiver::Notice::kResumed));
}

TEST(VirtualReceiverTest, StopEndsTheWorkerAndCanBeRepeated) {
  NoticeLog log;
  auto receiver = StartedReceiver(&log);
  ASSERT_NE(receiver, nullptr);
  std::string error;
  EXPECT_FALSE(receiver->Start(log.listener(), &error));
  EXPECT_FALSE(error.empty());
  receiver->Stop();
  receiver->Stop();
  // Stopped: a greeting waits unanswered, and the receiver can be started again, which a worker
  // still running would refuse; the new worker answers it, once.
  Host host(receiver->slave_path());
  host.Write("IR");
  EXPECT_EQ(receiver->greetings_answered(), 0u);
  ASSERT_TRUE(receiver->Start(log.listener(), &error)) << error;
  EXPECT_EQ(host.Read(2), "OK");
  EXPECT_TRUE(log.WaitFor(VirtualReceiver::Notice::kGreeted));
  EXPECT_EQ(receiver->greetings_answered(), 1u);
}

}  // namespace
}  // namespace veltrop::tools
