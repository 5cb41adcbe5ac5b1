/*
 * Runs a receiver line whose thread reports to the Recorder, which keeps bytes, line changes and
 * greetings under one mutex. The test's side takes that mutex to copy them out or to wait for a
 * greeting count. Calls towards the program go straight to the line, and give false, -1 or nothing
 * when there is none.
 */
#include "testing/simulated_receiver.h"

#include <sys/ioctl.h>

#include <utility>

namespace veltrop::testkit {

SimulatedReceiver::SimulatedReceiver() {
  // The system's default terminal settings, as a real port might have them, and every purge
  // and flow control change reported.
  const tools::ReceiverLine::Settings settings{
      .raw = false, .line_changes = true, .real_time = true};
  std::string error;
  auto line = tools::ReceiverLine::Create(settings, &error);
  // A line that failed to start is dropped here, so line_ is set only after a successful start and
  // ok() stays false otherwise.
  if (line == nullptr || !line->Start(&recorder_, &error)) return;
  line_ = std::move(line);
  path_ = line_->slave_path();
}

SimulatedReceiver::~SimulatedReceiver() = default;

void SimulatedReceiver::Recorder::OnBytes(std::span<const uint8_t> bytes) {
  // Taken before the lock, so that waiting for a reader does not make the bytes look later. The
  // bytes of one call share this time.
  const auto now = std::chrono::steady_clock::now();
  platform::MutexLock lock(mutex);
  for (const uint8_t byte : bytes) {
    timeline.push_back({LineEvent::Kind::kByte, byte, now});
    received.push_back(static_cast<char>(byte));
  }
}

void SimulatedReceiver::Recorder::OnLineChange(uint8_t flags) {
  const auto now = std::chrono::steady_clock::now();
  platform::MutexLock lock(mutex);
  // One report can carry several flags. Flow changes are entered first, and both kinds of flush
  // give a single kFlush: NOSTOP with FLUSHREAD and FLUSHWRITE becomes kFlowOff, kFlush.
  if ((flags & TIOCPKT_NOSTOP) != 0) timeline.push_back({LineEvent::Kind::kFlowOff, 0, now});
  if ((flags & TIOCPKT_DOSTOP) != 0) timeline.push_back({LineEvent::Kind::kFlowOn, 0, now});
  if ((flags & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE)) != 0) {
    timeline.push_back({LineEvent::Kind::kFlush, 0, now});
  }
}

void SimulatedReceiver::Recorder::OnGreeting(bool /*answered*/) {
  platform::MutexLock lock(mutex);
  // Counts unanswered greetings too, so a wait for them works while the receiver stays silent.
  ++greetings;
  greeted.NotifyAll();
}

void SimulatedReceiver::SetGreetingReply(std::string reply) {
  if (line_ != nullptr) line_->SetGreetingReply(std::move(reply));
}

int SimulatedReceiver::greetings() const {
  platform::MutexLock lock(recorder_.mutex);
  return recorder_.greetings;
}

bool SimulatedReceiver::WaitForGreetings(int count, std::chrono::milliseconds deadline) const {
  platform::MutexLock lock(recorder_.mutex);
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (recorder_.greetings < count && recorder_.greeted.WaitUntil(recorder_.mutex, end)) {
  }
  return recorder_.greetings >= count;
}

std::string SimulatedReceiver::ReceivedBytes() const {
  platform::MutexLock lock(recorder_.mutex);
  return recorder_.received;
}

std::vector<LineEvent> SimulatedReceiver::Timeline() const {
  platform::MutexLock lock(recorder_.mutex);
  return recorder_.timeline;
}

bool SimulatedReceiver::Send(std::string_view bytes) {
  std::string error;
  return line_ != nullptr &&
         line_->Send({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &error);
}

bool SimulatedReceiver::SendFrame(const Frame& frame) {
  return Send(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

int SimulatedReceiver::PendingInput() const {
  return line_ != nullptr ? line_->PendingInput() : -1;
}

bool SimulatedReceiver::GetLineSettings(termios* settings) const {
  return line_ != nullptr && line_->GetLineSettings(settings);
}

void SimulatedReceiver::HangUp() {
  if (line_ != nullptr) line_->HangUp();
}

}  // namespace veltrop::testkit
