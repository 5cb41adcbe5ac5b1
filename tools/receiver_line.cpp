/*
 * Serves the master side of a pseudo-terminal from one thread and lets other threads write to the
 * same line. Serve waits for a stop event, a wake event or host data, passes the data to the
 * observer and then to the greeting detector, and answers through WriteAll, which Send uses too.
 * One mutex guards the descriptors and the reply text and keeps writes whole. While the thread
 * runs, HangUp only asks for the descriptors to be closed and waits for the thread to do it.
 */
#include "tools/receiver_line.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "tools/pseudo_terminal.h"

namespace veltrop::tools {
namespace {

// How long a write waits for room in a full line buffer before it gives up.
constexpr int kWriteRoomTimeoutMs = 500;
// How often a hung-up master is looked at again.
constexpr auto kHungUpRetry = std::chrono::milliseconds(200);

}  // namespace

std::unique_ptr<ReceiverLine> ReceiverLine::Create(const Settings& settings, std::string* error) {
  PseudoTerminal pty;
  if (!OpenPseudoTerminal(&pty, settings.raw, error)) return nullptr;
  return std::make_unique<ReceiverLine>(pty.master, pty.slave, std::move(pty.slave_path), settings);
}

ReceiverLine::ReceiverLine(int master, int held_slave, std::string slave_path,
                           const Settings& settings)
    : slave_path_(std::move(slave_path)),
      line_changes_(settings.line_changes),
      real_time_(settings.real_time),
      master_(master),
      held_slave_(held_slave) {
  if (line_changes_) {
    int packet_mode = 1;  // every read says whether it brings data or a line change
    (void)ioctl(master_, TIOCPKT, &packet_mode);
  }
}

ReceiverLine::~ReceiverLine() {
  // The thread must be joined before the lock is taken: Serve locks mutex_ too and could otherwise
  // never finish.
  Stop();
  platform::MutexLock lock(mutex_);
  CloseDescriptors();
}

bool ReceiverLine::Start(Observer* observer, std::string* error) {
  if (thread_.joinable()) {
    *error = "the receiver is already running";
    return false;
  }
  if (!stop_.valid() || !wake_.valid()) {
    *error = "cannot create the receiver's events";
    return false;
  }
  // A manual-reset event stays set after an earlier Stop, and a restarted thread would return at
  // once.
  stop_.Clear();
  observer_ = observer;
  try {
    thread_ = std::thread(&ReceiverLine::Serve, this);
  } catch (const std::system_error& e) {
    *error = std::string("cannot start the receiver thread: ") + e.what();
    return false;
  }
  return true;
}

void ReceiverLine::Stop() {
  if (!thread_.joinable()) return;
  stop_.Set();
  thread_.join();
}

void ReceiverLine::SetGreetingReply(std::string reply) {
  platform::MutexLock lock(mutex_);
  reply_ = std::move(reply);
}

bool ReceiverLine::Send(std::span<const uint8_t> bytes, std::string* error) {
  return WriteAll(bytes, error);
}

bool ReceiverLine::WriteAll(std::span<const uint8_t> data, std::string* error) {
  // Held for the whole write, waits for room included, so a greeting's reply cannot land in the
  // middle of a frame from another thread.
  platform::MutexLock lock(mutex_);
  if (master_ < 0) {
    *error = "the line was hung up";
    return false;
  }
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = write(master_, data.data() + written, data.size() - written);
    if (n > 0) {
      // A write may be partial: if 4 of 6 bytes fit, the next pass offers the 2 left from offset
      // 4.
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      *error = std::string("write to the pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    // The master is non-blocking, so a full buffer shows up as EAGAIN. The time limit starts
    // afresh with each wait, so it bounds a stall rather than the whole write.
    pollfd room{master_, POLLOUT, 0};
    const int ready = poll(&room, 1, kWriteRoomTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (room.revents & POLLOUT) == 0) {
      *error = "the line's buffer is full: nothing is reading the port";
      return false;
    }
  }
  return true;
}

int ReceiverLine::PendingInput() const {
  platform::MutexLock lock(mutex_);
  int count = 0;
  // What is written to the master becomes input of the slave, so the held slave can count what the
  // host has not read.
  if (held_slave_ < 0 || ioctl(held_slave_, TIOCINQ, &count) != 0) return -1;
  return count;
}

bool ReceiverLine::GetLineSettings(termios* settings) const {
  platform::MutexLock lock(mutex_);
  return held_slave_ >= 0 && tcgetattr(held_slave_, settings) == 0;
}

void ReceiverLine::HangUp() {
  platform::MutexLock lock(mutex_);
  if (master_ < 0) return;
  // Without a thread nobody else is polling the master, so it can be closed right here.
  if (!thread_.joinable()) {
    CloseDescriptors();
    return;
  }
  // Set before the wake event, so the woken thread finds the request.
  hang_up_ = true;
  wake_.Set();
  while (master_ >= 0) hung_up_.Wait(mutex_);
}

void ReceiverLine::CloseDescriptors() {
  if (master_ >= 0) close(master_);
  if (held_slave_ >= 0) close(held_slave_);
  master_ = held_slave_ = -1;
  hung_up_.NotifyAll();
}

void ReceiverLine::Serve() {
  if (real_time_) {
    // It only ever sleeps in poll, so running before every ordinary thread takes nothing from
    // them. Where the system refuses (no CAP_SYS_NICE), it runs as an ordinary thread.
    sched_param lowest{};
    lowest.sched_priority = sched_get_priority_min(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &lowest);
  }
  GreetingDetector detector;
  bool hung_up = false;
  // Room for 256 data bytes plus the status byte that packet mode puts in front.
  uint8_t buffer[257];
  for (;;) {
    int master = -1;
    {
      // Only the copy is made under the lock. Waiting with it held would block every sender while
      // the line is idle.
      platform::MutexLock lock(mutex_);
      master = master_;  // changes only here
    }
    const int ready = platform::WaitForAny({stop_.fd(), wake_.fd(), master}, -1);
    wakeups_.fetch_add(1);
    if (ready == 0) return;
    if (ready == 1) {
      wake_.Test();
      platform::MutexLock lock(mutex_);
      if (hang_up_) CloseDescriptors();
      continue;
    }
    // After a hang-up the copy is -1, and the thread keeps looping until Stop ends it.
    if (master < 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      // The host side is gone or the master failed: say so once and look again later.
      if (!hung_up && observer_ != nullptr) observer_->OnHungUp();
      hung_up = true;
      // Pausing on the stop event lets Stop cut the wait short.
      if (stop_.WaitFor(kHungUpRetry)) return;
      continue;
    }
    if (hung_up) {
      hung_up = false;
      if (observer_ != nullptr) observer_->OnResumed();
    }
    std::span<const uint8_t> data(buffer, static_cast<size_t>(n));
    if (line_changes_) {
      // In packet mode a nonzero first byte carries only line flags. A zero one precedes data: a
      // read of 0, "I", "R" leaves the two bytes "IR".
      if (buffer[0] != TIOCPKT_DATA) {
        if (observer_ != nullptr) observer_->OnLineChange(buffer[0]);
        continue;
      }
      data = data.subspan(1);
    }
    if (observer_ != nullptr) observer_->OnBytes(data);
    // The detector outlives each read, so an "I" ending one read and an "R" starting the next
    // count as one greeting, answered on the second read.
    const size_t greetings = detector.Feed(data);
    for (size_t i = 0; i < greetings; ++i) {
      std::string reply;
      {
        platform::MutexLock lock(mutex_);
        // Copied so the lock is free again before WriteAll takes it.
        reply = reply_;
      }
      std::string error;
      const bool answered =
          WriteAll({reinterpret_cast<const uint8_t*>(reply.data()), reply.size()}, &error);
      if (answered) greetings_answered_.fetch_add(1);
      if (observer_ != nullptr) observer_->OnGreeting(answered);
    }
  }
}

}  // namespace veltrop::tools
