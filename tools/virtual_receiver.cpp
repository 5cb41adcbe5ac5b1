/*
 * Puts a ReceiverLine behind a pseudo-terminal and translates its reports into notices. Start()
 * stores the listener in the Notifier and hands that to the line, whose thread then calls it; an
 * empty listener is skipped.
 */
#include "tools/virtual_receiver.h"

#include <utility>

#include "tools/pseudo_terminal.h"

namespace veltrop::tools {

std::unique_ptr<VirtualReceiver> VirtualReceiver::Create(std::string* error) {
  PseudoTerminal pty;
  if (!OpenPseudoTerminal(&pty, /*raw=*/true, error)) return nullptr;
  return std::make_unique<VirtualReceiver>(pty.master, pty.slave, std::move(pty.slave_path));
}

VirtualReceiver::VirtualReceiver(int master, int held_slave, std::string slave_path)
    : line_(master, held_slave, std::move(slave_path), ReceiverLine::Settings{}) {}

VirtualReceiver::~VirtualReceiver() { Stop(); }

bool VirtualReceiver::Start(Listener listener, std::string* error) {
  if (line_.running()) {
    *error = "the receiver is already running";
    return false;
  }
  // Set only while no worker runs, hence the check above: the worker reads the listener without a
  // lock.
  notifier_.listener = std::move(listener);
  return line_.Start(&notifier_, error);
}

void VirtualReceiver::Stop() { line_.Stop(); }

bool VirtualReceiver::SendFrame(const Frame& frame, std::string* error) {
  return line_.Send(frame, error);
}

void VirtualReceiver::Notifier::OnBytes(std::span<const uint8_t>) {
  if (listener) listener(Notice::kRead);
}

void VirtualReceiver::Notifier::OnGreeting(bool answered) {
  // A greeting whose reply did not go out gives no notice.
  if (answered && listener) listener(Notice::kGreeted);
}

void VirtualReceiver::Notifier::OnHungUp() {
  if (listener) listener(Notice::kHungUp);
}

void VirtualReceiver::Notifier::OnResumed() {
  if (listener) listener(Notice::kResumed);
}

}  // namespace veltrop::tools
