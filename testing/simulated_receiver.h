// A UIR-compatible infrared receiver simulated on a pseudo-terminal, for tests.
//
// The program under test opens device_path() (tests point VELTROP_COM<n> at it). The simulation
// answers every greeting "I","R" with the configured reply, records everything the program
// writes and the line changes a pseudo-terminal shows (flushes, and switching output flow
// control), each with the time it was seen, and sends whatever a test asks for: whole key
// frames, frames split over several writes, garbage, or a hang-up. It answers from its own
// thread, a real-time one where the system allows, so that load cannot delay a reply past the
// program's reply window; every member function may be called from any thread. The destructor stops
// and joins that thread.
#ifndef VELTROP_TESTING_SIMULATED_RECEIVER_H_
#define VELTROP_TESTING_SIMULATED_RECEIVER_H_

#include <termios.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/event.h"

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
  std::chrono::steady_clock::time_point
      seen;  // when the simulation read it: at or after it happened
};

class SimulatedReceiver {
 public:
  // Opens the pseudo-terminal and starts answering; ok() tells whether that worked.
  SimulatedReceiver();
  ~SimulatedReceiver();
  SimulatedReceiver(const SimulatedReceiver&) = delete;
  SimulatedReceiver& operator=(const SimulatedReceiver&) = delete;

  bool ok() const { return !path_.empty(); }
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
  void Run();
  void Answer(const uint8_t* bytes, size_t count);  // with mutex_ held
  void NoteControl(uint8_t flags);                  // with mutex_ held

  std::string path_;  // fixed after construction

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // greetings_, master_fd_ changed
  int master_fd_ = -1;               // guarded by mutex_; closed only by the thread, on request
  int slave_fd_ = -1;                // guarded by mutex_; keeps the device alive between openers
  std::string reply_ = "OK";         // guarded by mutex_
  std::string received_;             // guarded by mutex_
  std::vector<LineEvent> timeline_;  // guarded by mutex_
  bool last_was_i_ = false;          // guarded by mutex_
  int greetings_ = 0;                // guarded by mutex_
  bool hang_up_ = false;             // guarded by mutex_
  bool stop_ = false;                // guarded by mutex_

  platform::Event wake_;  // tells the thread to look at hang_up_ and stop_
  std::thread thread_;
};

}  // namespace veltrop::testkit

#endif  // VELTROP_TESTING_SIMULATED_RECEIVER_H_
