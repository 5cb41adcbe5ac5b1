#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace veltrop::platform {
namespace {

// eventfd in counter mode: any number of Set() calls add up, one read takes them all, which is
// exactly the auto-reset behaviour.
bool TakeSignal(int fd) {
  uint64_t value = 0;
  for (;;) {
    ssize_t n = ::read(fd, &value, sizeof value);
    if (n == static_cast<ssize_t>(sizeof value)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;  // EAGAIN: not signalled, or another waiter took it first
  }
}

bool PollReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int n = ::poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace

Event::Event(Reset reset) : reset_(reset), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Event::~Event() {
  if (fd_ >= 0) ::close(fd_);
}

void Event::Set() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Event::Clear() {
  if (fd_ >= 0) TakeSignal(fd_);
}

bool Event::Test() {
  if (fd_ < 0) return false;
  if (reset_ == Reset::kAuto) return TakeSignal(fd_);
  return PollReadable(fd_, 0);
}

void Event::Wait() {
  if (fd_ < 0) {
    // An event that can never be set: waiting on it is waiting forever.
    for (;;) ::pause();
  }
  while (!WaitFor(std::chrono::milliseconds(-1))) {
  }
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return false;
  using Clock = std::chrono::steady_clock;
  const bool forever = timeout.count() < 0;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int left = -1;
    if (!forever) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = ms > 0 ? static_cast<int>(ms) : 0;
    }
    if (PollReadable(fd_, left)) {
      if (reset_ == Reset::kManual || TakeSignal(fd_)) return true;
      continue;  // another waiter took the signal
    }
    if (!forever) return false;
  }
}

int WaitForAny(std::initializer_list<int> fds, int timeout_ms) {
  return WaitForAny(std::span<const int>(fds.begin(), fds.size()), timeout_ms);
}

int WaitForAny(std::span<const int> fds, int timeout_ms) {
  std::vector<pollfd> polls;
  std::vector<int> index;
  int i = 0;
  for (int fd : fds) {
    if (fd >= 0) {
      polls.push_back(pollfd{fd, POLLIN, 0});
      index.push_back(i);
    }
    ++i;
  }
  for (;;) {
    int n = ::poll(polls.data(), polls.size(), timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    for (size_t k = 0; k < polls.size(); ++k) {
      if (polls[k].revents != 0) return index[k];
    }
    return -1;
  }
}

}  // namespace veltrop::platform
