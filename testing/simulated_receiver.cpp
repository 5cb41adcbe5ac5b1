#include "testing/simulated_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace veltrop::testkit {
namespace {

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      (void)::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SimulatedReceiver::SimulatedReceiver() {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  int packet_mode = 1;  // every read says whether it brings data or a line change
  ::ioctl(master, TIOCPKT, &packet_mode);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  master_fd_ = master;
  slave_fd_ = slave;
  path_ = name;
  thread_ = std::thread([this] { Run(); });
}

SimulatedReceiver::~SimulatedReceiver() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.Set();
  if (thread_.joinable()) thread_.join();
  if (master_fd_ >= 0) ::close(master_fd_);
  if (slave_fd_ >= 0) ::close(slave_fd_);
}

void SimulatedReceiver::Run() {
  // The program reads the greeting's reply 100 ms after the greeting and not later: however
  // loaded the machine, the answer must be written by then. Where the system allows it (root, or
  // CAP_SYS_NICE) this thread therefore runs under the real-time scheduler, which no ordinary
  // thread can keep from running; it only ever sleeps in poll, so it takes nothing from them.
  sched_param lowest_real_time{};
  lowest_real_time.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
  (void)::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &lowest_real_time);
  int master = -1;
  {
    std::lock_guard lock(mutex_);
    master = master_fd_;
  }
  for (;;) {
    platform::WaitForAny({wake_.fd(), master}, -1);
    if (wake_.Test()) {
      std::lock_guard lock(mutex_);
      if (hang_up_ && master_fd_ >= 0) {
        ::close(master_fd_);
        ::close(slave_fd_);
        master_fd_ = slave_fd_ = master = -1;
        changed_.notify_all();
      }
      if (stop_) return;
    }
    if (master < 0) continue;
    uint8_t bytes[256];
    ssize_t n = ::read(master, bytes, sizeof bytes);
    if (n > 0) {
      std::lock_guard lock(mutex_);
      if (bytes[0] == TIOCPKT_DATA) {
        Answer(bytes + 1, static_cast<size_t>(n - 1));
      } else {
        NoteControl(bytes[0]);
      }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // Nobody holds the slave side (cannot happen while slave_fd_ is open); do not spin on it.
      wake_.WaitFor(std::chrono::milliseconds(10));
      wake_.Set();
    }
  }
}

void SimulatedReceiver::NoteControl(uint8_t flags) {
  const auto now = std::chrono::steady_clock::now();
  if ((flags & TIOCPKT_NOSTOP) != 0) timeline_.push_back({LineEvent::Kind::kFlowOff, 0, now});
  if ((flags & TIOCPKT_DOSTOP) != 0) timeline_.push_back({LineEvent::Kind::kFlowOn, 0, now});
  if ((flags & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE)) != 0) {
    timeline_.push_back({LineEvent::Kind::kFlush, 0, now});
  }
}

void SimulatedReceiver::Answer(const uint8_t* bytes, size_t count) {
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < count; ++i) {
    timeline_.push_back({LineEvent::Kind::kByte, bytes[i], now});
    received_.push_back(static_cast<char>(bytes[i]));
    if (bytes[i] == 'R' && last_was_i_) {
      ++greetings_;
      WriteAll(master_fd_, reinterpret_cast<const uint8_t*>(reply_.data()), reply_.size());
      changed_.notify_all();
    }
    last_was_i_ = bytes[i] == 'I';
  }
}

std::vector<LineEvent> SimulatedReceiver::Timeline() const {
  std::lock_guard lock(mutex_);
  return timeline_;
}

void SimulatedReceiver::SetGreetingReply(std::string reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

int SimulatedReceiver::greetings() const {
  std::lock_guard lock(mutex_);
  return greetings_;
}

bool SimulatedReceiver::WaitForGreetings(int count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] { return greetings_ >= count; });
}

std::string SimulatedReceiver::ReceivedBytes() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool SimulatedReceiver::Send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (master_fd_ < 0) return false;
  return WriteAll(master_fd_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool SimulatedReceiver::SendFrame(const Frame& frame) {
  return Send(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

int SimulatedReceiver::PendingInput() const {
  std::lock_guard lock(mutex_);
  int count = 0;
  if (slave_fd_ < 0 || ::ioctl(slave_fd_, TIOCINQ, &count) != 0) return -1;
  return count;
}

bool SimulatedReceiver::GetLineSettings(termios* settings) const {
  std::lock_guard lock(mutex_);
  return slave_fd_ >= 0 && ::tcgetattr(slave_fd_, settings) == 0;
}

void SimulatedReceiver::HangUp() {
  std::unique_lock lock(mutex_);
  if (master_fd_ < 0) return;
  hang_up_ = true;
  wake_.Set();
  changed_.wait(lock, [&] { return master_fd_ < 0; });
}

}  // namespace veltrop::testkit
