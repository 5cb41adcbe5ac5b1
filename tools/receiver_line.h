// The device side of a simulated UIR-compatible receiver, shared by the virtual remote and the
// tests' simulated receiver: a pseudo-terminal whose slave a host (Veltrop) opens as its serial
// port, and a thread that serves the master. The thread answers every greeting "I", "R" with the
// reply (however the host's writes are split), tells an observer what the host wrote and, with
// line changes on, what the host did to the line (purges, flow control), and sleeps while the
// line is idle. Frames and other bytes go to the host on request; a greeting's reply never lands
// inside them.
//
// The line keeps its own descriptor of the slave open (when it has one), so a host that closes
// the port does not hang up the master. Should the master report a hang-up or a read error
// anyway, the thread tells the observer once and then looks again only every 200 ms until the
// host writes again, rather than spinning on a dead descriptor.
#ifndef VELTROP_TOOLS_RECEIVER_LINE_H_
#define VELTROP_TOOLS_RECEIVER_LINE_H_

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "platform/event.h"
#include "platform/mutex.h"
#include "tools/remote_protocol.h"

namespace veltrop::tools {

class ReceiverLine {
 public:
  struct Settings {
    // The slave starts raw at 9600 8N1 (nothing echoed, translated or held back for a line);
    // false: with the system's default terminal settings, as a real port might have them.
    bool raw = true;
    // Packet mode: the observer also hears of the host's purges and flow control changes.
    bool line_changes = false;
    // Serve from a real-time thread where the system allows it, so that no load on the machine
    // delays a greeting's reply past the host's reply window.
    bool real_time = false;
  };

  // What the serving thread reports, on that thread. Calls must return quickly and must not
  // call back into the line, except Send and SetGreetingReply.
  class Observer {
   public:
    virtual ~Observer() = default;
    // The host wrote `bytes` (greetings among them); called before any greeting in them is
    // answered.
    virtual void OnBytes(std::span<const uint8_t> bytes) { (void)bytes; }
    // Line changes only: the host changed the line; `flags` are the pseudo-terminal's
    // TIOCPKT_* bits (TIOCPKT_FLUSHREAD and TIOCPKT_FLUSHWRITE for a purge, TIOCPKT_NOSTOP and
    // TIOCPKT_DOSTOP for output flow control turned off or on).
    virtual void OnLineChange(uint8_t flags) { (void)flags; }
    // A greeting came in; `answered`: its reply was written in full.
    virtual void OnGreeting(bool answered) { (void)answered; }
    // The master hung up or failed, and serving paused; the host writes again.
    virtual void OnHungUp() {}
    virtual void OnResumed() {}
  };

  // Opens a new pseudo-terminal and keeps its slave open. On failure returns null and sets
  // `*error`. Any thread.
  static std::unique_ptr<ReceiverLine> Create(const Settings& settings, std::string* error);

  // Adopts `master` (non-blocking) and, unless it is negative, `held_slave`; the destructor (or
  // HangUp) closes them. Only `real_time` and `line_changes` of `settings` count here.
  ReceiverLine(int master, int held_slave, std::string slave_path, const Settings& settings);
  // Stops the thread and closes the descriptors.
  ~ReceiverLine();
  ReceiverLine(const ReceiverLine&) = delete;
  ReceiverLine& operator=(const ReceiverLine&) = delete;

  // The device a host opens as its serial port.
  const std::string& slave_path() const { return slave_path_; }

  // Starts the thread, which reports to `observer` (may be null; must outlive the thread).
  // Returns false with `*error` set when it cannot be started or runs already. Call from the
  // owning thread.
  bool Start(Observer* observer, std::string* error);
  // Ends the thread and waits for it; nothing is reported afterwards. Safe to call twice. Call
  // from the owning thread.
  void Stop();
  // Whether the thread runs (started and not stopped). Call from the owning thread.
  bool running() const { return thread_.joinable(); }

  // The bytes each greeting is answered with; "OK" at first. Any thread.
  void SetGreetingReply(std::string reply);
  // Sends `bytes` to the host in one piece. Returns false with `*error` set when they could not
  // be written in full (the host has stopped reading and the line's buffer is full for 500 ms,
  // the master failed, or the line was hung up); the bytes that did fit stay in the line. Any
  // thread.
  bool Send(std::span<const uint8_t> bytes, std::string* error);

  // Bytes sent and not yet read by the host; -1 without a held slave or after HangUp. Any thread.
  int PendingInput() const;
  // The line settings the host left on the device; false without a held slave or after HangUp.
  bool GetLineSettings(termios* settings) const;
  // Pulls the plug: the thread closes the master and the held slave, so the host's descriptor
  // hangs up and the device disappears once the host closes it. Further sends fail. Waits until
  // done when the thread runs; idempotent. Any thread.
  void HangUp();

  // How many greetings were answered in full.
  uint64_t greetings_answered() const { return greetings_answered_.load(); }
  // How often the thread has woken up; it stays low while the line is idle or hung up.
  uint64_t wakeups() const { return wakeups_.load(); }

 private:
  void Serve();
  // Reads what the master holds and handles it; false when the master hung up or failed.
  bool ReadMaster(uint8_t* buffer, size_t size, size_t* greetings);
  // Writes all of `data`, waiting a little for room if the line's buffer is full. Takes mutex_.
  bool WriteAll(std::span<const uint8_t> data, std::string* error);
  void CloseDescriptors() REQUIRES(mutex_);

  const std::string slave_path_;
  const bool line_changes_;
  const bool real_time_;

  mutable platform::Mutex mutex_;  // guards the descriptors and reply_; orders replies and sends
  platform::CondVar hung_up_;      // master_ became -1
  int master_ GUARDED_BY(mutex_) = -1;  // closed only by the serving thread or the destructor
  int held_slave_ GUARDED_BY(mutex_) = -1;
  std::string reply_ GUARDED_BY(mutex_){kGreetingReply};
  bool hang_up_ GUARDED_BY(mutex_) = false;  // HangUp asked the thread to close the descriptors

  platform::Event stop_{platform::Event::Reset::kManual};
  platform::Event wake_{platform::Event::Reset::kAuto};  // look at hang_up_
  Observer* observer_ = nullptr;                         // set before the thread starts
  std::thread thread_;

  std::atomic<uint64_t> greetings_answered_{0};
  std::atomic<uint64_t> wakeups_{0};
};

}  // namespace veltrop::tools

#endif  // VELTROP_TOOLS_RECEIVER_LINE_H_
