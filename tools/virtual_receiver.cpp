#include "tools/virtual_receiver.h"

#include <poll.h>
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

std::unique_ptr<VirtualReceiver> VirtualReceiver::Create(std::string* error) {
  PseudoTerminal pty;
  if (!OpenPseudoTerminal(&pty, error)) return nullptr;
  return std::make_unique<VirtualReceiver>(pty.master, pty.slave, std::move(pty.slave_path));
}

VirtualReceiver::VirtualReceiver(int master, int held_slave, std::string slave_path)
    : master_(master), held_slave_(held_slave), slave_path_(std::move(slave_path)) {}

VirtualReceiver::~VirtualReceiver() {
  Stop();
  if (master_ >= 0) close(master_);
  if (held_slave_ >= 0) close(held_slave_);
}

bool VirtualReceiver::Start(Listener listener, std::string* error) {
  if (worker_.joinable()) {
    *error = "the receiver is already running";
    return false;
  }
  if (!stop_.valid()) {
    *error = "cannot create the receiver's stop event";
    return false;
  }
  stop_.Clear();
  listener_ = std::move(listener);
  try {
    worker_ = std::thread(&VirtualReceiver::Serve, this);
  } catch (const std::system_error& e) {
    *error = std::string("cannot start the receiver thread: ") + e.what();
    return false;
  }
  return true;
}

void VirtualReceiver::Stop() {
  if (!worker_.joinable()) return;
  stop_.Set();
  worker_.join();
}

bool VirtualReceiver::SendFrame(const Frame& frame, std::string* error) {
  return WriteAll(frame.data(), frame.size(), error);
}

bool VirtualReceiver::WriteAll(const uint8_t* data, size_t size, std::string* error) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(master_, data + written, size - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      *error = std::string("write to the pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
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

void VirtualReceiver::Serve() {
  GreetingDetector detector;
  bool hung_up = false;
  uint8_t buffer[256];
  for (;;) {
    const int ready = platform::WaitForAny({stop_.fd(), master_}, -1);
    wakeups_.fetch_add(1);
    if (ready == 0) return;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      // The host side is gone or the master failed: say so once and look again later.
      if (!hung_up && listener_) listener_(Notice::kHungUp);
      hung_up = true;
      if (stop_.WaitFor(kHungUpRetry)) return;
      continue;
    }
    if (hung_up) {
      hung_up = false;
      if (listener_) listener_(Notice::kResumed);
    }
    const size_t greetings = detector.Feed({buffer, static_cast<size_t>(n)});
    for (size_t i = 0; i < greetings; ++i) {
      std::string error;
      const auto* reply = reinterpret_cast<const uint8_t*>(kGreetingReply.data());
      if (!WriteAll(reply, kGreetingReply.size(), &error)) continue;
      greetings_answered_.fetch_add(1);
      if (listener_) listener_(Notice::kGreeted);
    }
  }
}

}  // namespace veltrop::tools
