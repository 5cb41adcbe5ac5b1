// The device behind the virtual remote's pseudo-terminal: it answers every greeting "I", "R"
// from the host with "OK" and sends the host one frame per button press.
//
// A worker thread serves the master side. It sleeps until the host writes or Stop() is called,
// so an idle receiver costs no CPU. The receiver keeps its own descriptor of the slave open, so
// a host that closes the port (Veltrop quitting) does not hang up the master: the next host to
// open the path is served as the first was. Should the master report a hang-up or a read error
// anyway, the worker reports kHungUp once and then looks again only every 200 ms until the host
// writes again (kResumed), rather than spinning on a dead descriptor.
#ifndef VELTROP_TOOLS_VIRTUAL_RECEIVER_H_
#define VELTROP_TOOLS_VIRTUAL_RECEIVER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/event.h"
#include "tools/remote_protocol.h"

namespace veltrop::tools {

class VirtualReceiver {
 public:
  enum class Notice {
    kGreeted,  // a greeting came in and "OK" went out
    kHungUp,   // the master hung up or failed; serving paused
    kResumed,  // the host writes again after kHungUp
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
  const std::string& slave_path() const { return slave_path_; }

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
  uint64_t greetings_answered() const { return greetings_answered_.load(); }
  // How often the worker has woken up; it stays low while the line is idle or hung up.
  uint64_t wakeups() const { return wakeups_.load(); }

 private:
  void Serve();
  // Writes all of `data`, waiting a little for room if the line's buffer is full. Takes
  // write_mutex_.
  bool WriteAll(const uint8_t* data, size_t size, std::string* error);

  const int master_;
  const int held_slave_;
  const std::string slave_path_;

  platform::Event stop_{platform::Event::Reset::kManual};
  Listener listener_;  // set before the worker starts, read only by it
  std::thread worker_;

  std::mutex write_mutex_;  // guards writes to master_, so a reply and a frame never interleave

  std::atomic<uint64_t> greetings_answered_{0};
  std::atomic<uint64_t> wakeups_{0};
};

}  // namespace veltrop::tools

#endif  // VELTROP_TOOLS_VIRTUAL_RECEIVER_H_
