// A UIR-compatible infrared receiver simulated on a pseudo-terminal, for tests.
//
// The program under test opens device_path() (tests point VELTROP_COM<n> at it). The simulation
// answers every greeting "I","R" with the configured reply, records everything the program
// writes and the line changes a pseudo-terminal shows (flushes, and switching output flow
// control), each with the time it was seen, and sends whatever a test asks for: whole key
// frames, frames split over several writes, garbage, or a hang-up. It answers from its own
// thread (a tools::ReceiverLine, the virtual remote's too), a real-time one where the system
// allows, so that load cannot delay a reply past the program's reply window; every member
// function may be called from any thread. The destructor stops
// and joins that thread.
#ifndef VELTROP_TESTING_SIMULATED_RECEIVER_H_
#define VELTROP_TESTING_SIMULATED_RECEIVER_H_

#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mutex.h"
#include "tools/receiver_line.h"

namespace veltrop::testkit {

using Frame = std::array<uint8_t, 6>;

// One thing the program did to the line, as the simulation saw it.
struct LineEvent {
  enum class Kind {
    kFlush,    // the program discarded the line's buffers (a purge)
    kFlowOff,  // the program's settings turned output flow control (IXON) off
    kFlowOn,   // ... or on
    kByte,     // the program wrote `byte`
  };
  Kind kind;
  uint8_t byte = 0;
  // When the simulation read it: at or after it happened.
  std::chrono::steady_clock::time_point seen;
};

class SimulatedReceiver {
 public:
  // Opens the pseudo-terminal and starts answering; ok() tells whether that worked.
  SimulatedReceiver();
  ~SimulatedReceiver();
  SimulatedReceiver(const SimulatedReceiver&) = delete;
  SimulatedReceiver& operator=(const SimulatedReceiver&) = delete;

  bool ok() const { return line_ != nullptr; }
  // The device the program opens (the pseudo-terminal's slave side).
  const std::string& device_path() const { return path_; }

  // The bytes sent in answer to each greeting: "OK" at first; any bytes, one byte or "" (stay
  // silent) as a test needs.
  void SetGreetingReply(std::string reply);
  // Greetings seen so far, and a wait (up to `deadline`) until at least `count` were seen.
  int greetings() const;
  bool WaitForGreetings(int count, std::chrono::milliseconds deadline) const;
  // Every byte the program has written, in order.
  std::string ReceivedBytes() const;
  // Everything the program did to the line, in the order seen.
  std::vector<LineEvent> Timeline() const;

  // Write bytes towards the program at once, in one write; false after a hang-up.
  bool Send(std::string_view bytes);
  bool SendFrame(const Frame& frame);

  // Bytes sent and not yet read by the program; -1 after a hang-up.
  int PendingInput() const;
  // The line settings the program left on the device; false after a hang-up.
  bool GetLineSettings(termios* settings) const;

  // Pulls the plug: closes both sides held here, so the program's descriptor hangs up and the
  // device disappears once the program closes it. Further sends fail. Idempotent.
  void HangUp();

 private:
  // Records what the line's thread reports.
  class Recorder : public tools::ReceiverLine::Observer {
   public:
    void OnBytes(std::span<const uint8_t> bytes) override;
    void OnLineChange(uint8_t flags) override;
    void OnGreeting(bool answered) override;

    mutable platform::Mutex mutex;      // guards received, timeline and greetings
    mutable platform::CondVar greeted;  // greetings grew
    std::string received GUARDED_BY(mutex);
    std::vector<LineEvent> timeline GUARDED_BY(mutex);
    int greetings GUARDED_BY(mutex) = 0;
  };

  Recorder recorder_;  // outlives the line's thread
  std::unique_ptr<tools::ReceiverLine> line_;
  std::string path_;  // fixed after construction
};

}  // namespace veltrop::testkit

#endif  // VELTROP_TESTING_SIMULATED_RECEIVER_H_
