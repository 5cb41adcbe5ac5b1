// The device behind the virtual remote's pseudo-terminal: it answers every greeting "I", "R"
// from the host with "OK" and sends the host one frame per button press. It is a ReceiverLine
// (tools/receiver_line.h) in raw mode, whose thread sleeps until the host writes or Stop() is
// called, keeps the slave open so that the next host to open the path is served as the first
// was, and reports a hang-up once rather than spinning on a dead descriptor.
#ifndef VELTROP_TOOLS_VIRTUAL_RECEIVER_H_
#define VELTROP_TOOLS_VIRTUAL_RECEIVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "tools/receiver_line.h"
#include "tools/remote_protocol.h"

namespace veltrop::tools {

class VirtualReceiver {
 public:
  enum class Notice {
    kGreeted,  // a greeting came in and "OK" went out
    kHungUp,   // the master hung up or failed; serving paused
    kResumed,  // the host writes again after kHungUp
    kRead,     // the worker read what the host had written so far (before answering a greeting)
  };
  // Called on the worker thread; must return quickly and must not touch widgets.
  using Listener = std::function<void(Notice)>;

  // Opens a new pseudo-terminal and keeps its slave open. On failure returns null and sets
  // `*error`. Any thread.
  static std::unique_ptr<VirtualReceiver> Create(std::string* error);

  // Adopts `master` (non-blocking) and, unless it is negative, `held_slave`; both are closed by
  // the destructor.
  VirtualReceiver(int master, int held_slave, std::string slave_path);
  // Stops the worker and closes the descriptors.
  ~VirtualReceiver();
  VirtualReceiver(const VirtualReceiver&) = delete;
  VirtualReceiver& operator=(const VirtualReceiver&) = delete;

  // The device a host opens as its serial port.
  const std::string& slave_path() const { return line_.slave_path(); }

  // Starts the worker, which calls `listener` (may be empty). Returns false with `*error` set
  // when the worker cannot be started or was started before. Call from the owning thread.
  bool Start(Listener listener, std::string* error);
  // Ends the worker and waits for it; nothing is called back afterwards. Safe to call twice.
  // Call from the owning thread.
  void Stop();

  // Sends one frame to the host; a greeting's reply never lands inside it. Returns false with
  // `*error` set when the frame could not be written in full (the host has stopped reading and
  // the line's buffer is full, or the master failed); the bytes that did fit stay in the line.
  // Any thread.
  bool SendFrame(const Frame& frame, std::string* error);

  // How many greetings were answered.
  uint64_t greetings_answered() const { return line_.greetings_answered(); }
  // How often the worker has woken up; it stays low while the line is idle or hung up.
  uint64_t wakeups() const { return line_.wakeups(); }

 private:
  // Turns the line's reports into notices for the listener.
  class Notifier : public ReceiverLine::Observer {
   public:
    Listener listener;

    void OnBytes(std::span<const uint8_t> bytes) override;
    void OnGreeting(bool answered) override;
    void OnHungUp() override;
    void OnResumed() override;
  };

  Notifier notifier_;  // set before the line's thread starts, read only by it
  ReceiverLine line_;
};

}  // namespace veltrop::tools

#endif  // VELTROP_TOOLS_VIRTUAL_RECEIVER_H_
