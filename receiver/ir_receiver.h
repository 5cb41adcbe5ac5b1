// CIrReceiver: the UIR-compatible infrared receiver on a serial port, and all state that turns
// its key frames into command strings.
//
// Life of a receiver: the constructor probes the ports and greets the receiver (start-up thread,
// before any worker runs); RunReceiverWorker (receiver_worker.h) then reads key frames on its own
// thread once StartReceiving has been called, dispatching each key through the key map into the
// output list or, in learn mode, binding it; the forwarder drains the output list; the destructor
// runs after the worker has ended.
//
// A port that breaks while the worker reads (a USB adapter pulled out, a hang-up) is closed at
// once. When its device can be recognised again (platform::DeviceIdentity: a USB adapter's
// vendor, product, serial number and interface, by any name, a by-id link too), the worker tries
// every kReopenIntervalMs to open the same COM name again, but only while that name leads to
// the same device, greeting it as the probe does; a receiver plugged back in thus works again
// without a restart. Any other device (a pseudo-terminal, whose name the next terminal takes
// over at once; a built-in port; an adapter without a serial number) is never opened, locked
// or greeted again: the receiver stays quiet until the program restarts.
//
// Frames: a frame's six bytes arrive together (6.25 ms at 9600 baud). A partial frame whose
// bytes have stopped for more than kFrameGapMs is noise: it is dropped and the next byte starts
// a new frame, so one stray byte costs no more than itself.
//
// Learn mode and the race with the user: a key's binding (LearnStep) and the window's
// dismissal (CancelLearning) both run under the learn lock and both change the learn dialog handle
// from the dialog to none, so exactly one of them wins: either the key is bound and the window
// is asked to end the dialog with result 0, or the dismissal ends learn mode and the key is
// dispatched as usual.
//
// Threads, by member:
// - construction, Open, Close, PowerOn, PowerOff, WriteByte, UseLircd, AdoptPort, and the
//   diagnostics (StatusText, LastError, PortOpen, ReadPending, BytesTransferred): whoever owns
//   the port at the time:
//   the start-up thread before the worker starts, the worker while it runs (it reopens a port
//   that went away), the destructor after the worker has ended;
// - WaitForStart, TakeStop, ReadStep, KeyCount, Dispatch, LearnStep and WaitForPort: the
//   receiver worker only;
// - SetKeyMap, SetKeyNames, SetKeyMapChanged, SetWorkerClock: the start-up thread, before the
//   worker starts;
//   KeyMapSnapshot, BoundKeys, ForgetKey: any thread (the key map has its own lock, so that the
//   window can show and forget keys while the worker dispatches and learns);
// - StartReceiving: the window thread, once, while the worker still waits for its start;
// - SignalStop, PortFound, LearnDialog: any thread;
// - the learn functions: the window thread, as each one says;
// - output_list(): the worker appends, the forwarder removes.
// Lock order: the learn lock before the key map's lock and the key queue's lock; the output
// list's lock is never held with any of them (each queue holds its own lock only inside one of
// its operations), nor are the key map's and the key queue's held together.
#ifndef VELTROP_RECEIVER_IR_RECEIVER_H_
#define VELTROP_RECEIVER_IR_RECEIVER_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/event.h"
#include "platform/locked_queue.h"
#include "platform/mutex.h"
#include "platform/serial_port.h"
#include "receiver/key_event.h"
#include "receiver/lircd_source.h"
#include "receiver/worker_clock.h"
#include "window_link/main_window_link.h"

namespace veltrop {

// Status texts of the probe, the writer and the frame reader.
inline constexpr char kTextPortDoesNotExist[] =
    "Could not open comport : port does not exist.\n"
    "Make sure the port is enabled in the BIOS and exists in\n"
    "Control Panel -> System -> Ports.";
inline constexpr char kTextAccessDenied[] =
    "Could not open comport : Windows denied access.\n"
    "Make sure you set the COM-port correct.\n"
    "After that, press Apply to try initialization again.\n"
    "\n"
    "Once initialized correctly you can setup your keys.";
inline constexpr char kTextSetCommState[] = "Could not open comport: SetCommState";
inline constexpr char kTextWriteFailed[] =
    "Something went wrong when calling Windows to write to comport.";
inline constexpr char kTextSizeMismatch[] = "Size mismatch.";

// A key frame's length, and the most events the key queue takes before it drops frames (one
// more than this can be queued: a frame is dropped only when the queue holds more).
inline constexpr uint32_t kFrameSize = 6;
inline constexpr size_t kKeyQueueLimit = 100;

// How long the worker waits before it tries again to reopen a port that went away.
inline constexpr uint32_t kReopenIntervalMs = 250;

// The longest pause within one frame: well above a frame's 6.25 ms (and a USB adapter's usual
// 16 ms latency), well below the 100 ms and more between two key presses.
inline constexpr int64_t kFrameGapMs = 50;

class CIrReceiver {
 public:
  // Probes `port` (0: COM1 to COM4 in turn; 1 to 4: only that one; any other number: none) and,
  // when a receiver answered, purges its port. Afterwards either a port is open with DTR and RTS
  // raised and PortFound() is its number, or none is open and PortFound() is 0.
  explicit CIrReceiver(int32_t port);
  // Sets the stop event, then closes the port. The receiver worker must have ended.
  virtual ~CIrReceiver();
  CIrReceiver(const CIrReceiver&) = delete;
  CIrReceiver& operator=(const CIrReceiver&) = delete;

  // Tries the ports as the constructor describes, each with the reset and greeting handshake
  // (at least 624 ms of waits per port that opens), and keeps the first that answers with two
  // bytes at once. Returns the port found (0: none; also for a port number outside 0 to 4, for
  // which nothing is tried). Clears the status text first; a port that fails to open sets
  // last_error and, for "no such device" or "access denied", the status text; a rejected port
  // is left with its lines dropped and its old line settings, and closed.
  int32_t Open(int32_t port);
  // Drops DTR and RTS and closes the port, if one is open. PortFound() keeps its value.
  void Close();
  // Raise DTR then RTS; drop DTR then RTS. Failures (a line the device lacks) are ignored.
  void PowerOn();
  void PowerOff();
  // Writes the low 8 bits of `byte`, waiting for the write to end, and then sleeps 10 ms. A failed
  // write sets the status text (and, when it failed after being under way, last_error).
  void WriteByte(int32_t byte);
  // The number of the COM port whose receiver answered the probe; 0: none.
  int32_t PortFound() const { return port_found; }

  // Also takes keys from lircd's socket at `socket_path` (receiver/lircd_source.h): its presses
  // join the same key queue, with the same limit, as the port's frames; `log` hears what happens
  // to the connection (may be empty). Start-up thread, before the worker starts.
  void UseLircd(const std::string& socket_path, LircdSource::Log log);

  // Hears, once each, that the port's receiver went away (and whether it is used again when it
  // comes back) and that it came back: "the receiver on COM1 went away; ...", "the receiver on
  // COM1 is back". Called on the receiver worker. Start-up thread, before the worker starts.
  void SetPortNews(std::function<void(const std::string&)> news) { port_news_ = std::move(news); }

  // Takes over an open, non-blocking descriptor as the port, without probing or greeting: for
  // feeding the frame reader from a pipe or a terminal prepared elsewhere. PortFound() does not
  // change, and a port taken over this way is not reopened when it fails.
  void AdoptPort(int fd);

  // One step of the frame reader; never waits. Starts a 6-byte read when none is under way and
  // asks, without waiting, whether it has completed. A completed frame becomes a key event at the
  // tail of the key queue, unless the queue already holds more than kKeyQueueLimit events (then
  // the frame is dropped). Returns true exactly when this call queued an event. A partial frame
  // that has had no byte for more than kFrameGapMs is dropped first, and a new read started.
  // A read that completes with fewer than kFrameSize bytes (a port with read time-outs) purges
  // the port and sets last_error -1 and kTextSizeMismatch. A read that fails (the port hung up
  // or broke) ends: the next step starts a new one. When the port itself failed it is closed,
  // and WaitForPort reopens it later.
  bool ReadStep();
  // The number of queued key events.
  int32_t KeyCount();
  // Waits until there is something for ReadStep to do, or the stop event is set: while the port
  // is open, until it is readable (or hung up); with no port, until the stop event; while a port
  // that went away is missing, every kReopenIntervalMs of the worker clock (SetWorkerClock) one
  // attempt to reopen and greet it. With lircd (UseLircd) it also wakes for lircd's lines, which
  // it queues as key events before it returns, and for each attempt to reconnect to lircd. Never
  // consumes the stop event.
  void WaitForPort();

  // Turns every queued key event, oldest first, into a copy of its bound command at the tail of
  // the output list (an unbound key gives nothing) and empties the key queue.
  void Dispatch();
  // In learn mode, binds the last queued key to the command being learnt, drops every queued
  // event, records the displaced command, ends learn mode and returns the handle of the waiting
  // dialog, which the caller must end with result 0. Outside learn mode (also when the window
  // has just cancelled it) changes nothing and returns kNoLearnDialog: the keys are to be
  // dispatched instead. Exactly one of this and CancelLearning wins for a dialog.
  LearnDialogHandle LearnStep();

  // Purges the port (nothing when none is open), then sets the start event: keys that arrived
  // before are lost.
  void StartReceiving();
  // Sets the stop event; the worker ends at its next test of it. Any thread.
  void SignalStop();
  // Receiver worker: waits until StartReceiving or SignalStop, consuming the start event; a stop
  // is left for TakeStop.
  void WaitForStart();
  // Tells whether the stop event is set, clearing it: true once per SignalStop seen.
  bool TakeStop();

  // The commands of dispatched keys, oldest first: the worker appends, the forwarder removes.
  platform::LockedQueue<std::string>& output_list() { return output_list_; }

  // Learn mode, as the window drives it (all on the window thread):
  // 1. SetCommandBeingLearnt(command), then open the waiting dialog;
  // 2. the dialog calls PublishLearnDialog(its handle) when it opens: the worker is now learning;
  // 3a. the worker binds a key and asks the window to end the dialog with result 0; the window
  //     then reads DisplacedCommand() (and ClearDisplacedCommand() once it has marked it);
  // 3b. the user dismisses the dialog: CancelLearning(handle). True: learning ended without a
  //     key. False: a key was bound first, so carry on as in 3a.
  void SetCommandBeingLearnt(const std::string& command);
  // Release store: the worker that sees `dialog` also sees the command set before.
  void PublishLearnDialog(LearnDialogHandle dialog);
  // Ends learn mode if `dialog` is still the learn dialog; returns whether it was. Call it only
  // with a handle that was published.
  bool CancelLearning(LearnDialogHandle dialog);
  // The command the last learnt key was bound to before: "---" before any learning, "" when it
  // was the same command or after ClearDisplacedCommand.
  std::string DisplacedCommand();
  void ClearDisplacedCommand();
  // The published learn dialog; kNoLearnDialog outside learn mode. Any thread.
  LearnDialogHandle LearnDialog() const {
    return learn_dialog_handle_.load(std::memory_order_acquire);
  }

  // The key map (key code -> command). Replace it on the start-up thread before the receiver
  // worker starts; from then on the worker changes it (LearnStep), and ForgetKey.
  void SetKeyMap(std::map<std::string, std::string> keys);
  // The lircd names of bound keys, as the key file gave them; LearnStep adds those of the lircd
  // keys it binds, ForgetKey drops them with their key. Start-up thread, before the worker.
  void SetKeyNames(KeyNames names);
  // A copy of the key map. Any thread.
  std::map<std::string, std::string> KeyMapSnapshot() const;

  // One binding of the key map, with the names of its key when it is an lircd key whose names
  // are known (remote and button empty otherwise).
  struct BoundKey {
    std::string code;
    std::string command;
    LircdKeyName names;
  };
  // Every binding, in key code order. Any thread.
  std::vector<BoundKey> BoundKeys() const;
  // The key map and the names of its keys, taken together. Any thread.
  std::pair<std::map<std::string, std::string>, KeyNames> KeysWithNames() const;
  // Unbinds `code` (its names go with it); returns whether it was bound. The key then dispatches
  // nothing until it is learnt again. Calls no observer. Any thread.
  bool ForgetKey(const std::string& code);

  // Called by the receiver worker in LearnStep after a learn that changed the key map (a new
  // binding, or a key taken from another command), with the map as it is now, before the window
  // is asked to end the waiting dialog. Set it before the worker starts; empty: nothing called.
  void SetKeyMapChanged(std::function<void(const std::map<std::string, std::string>&)> changed) {
    key_map_changed_ = std::move(changed);
  }

  // The clock that WaitForPort and the reopen times run on: the steady clock unless set (tests
  // move a clock of their own). Start-up thread, before the worker starts; `clock` must outlive
  // the receiver.
  void SetWorkerClock(WorkerClock& clock) { clock_ = &clock; }

  // For tests that play the frame reader or the worker: the queued key events.
  platform::LockedQueue<CKeyEvent>& key_queue_for_testing() { return key_queue_; }
  // For tests: tells whether the start event is set, clearing it.
  bool TakeStartForTesting() { return receiver_start_event_.Test(); }

  // Diagnostics of the port, under the same rule as Open: what the last failure said ("" after a
  // successful probe), and the last system error (-1 after a frame size mismatch).
  const std::string& StatusText() const { return status_text; }
  int32_t LastError() const { return last_error; }
  // Whether a port is open; whether a frame read is under way; the byte count of the last
  // completed read. Whoever owns the port, as for Open.
  bool PortOpen() const { return port_handle.is_open(); }
  bool ReadPending() const { return read_pending; }
  uint32_t BytesTransferred() const { return bytes_transferred; }
  // For tests of what a failure leaves of an earlier error.
  void SetLastErrorForTesting(int32_t error) { last_error = error; }
  // For tests that drive the frame reader's gap clock; whoever owns the port, as for Open.
  void SetPortClockForTesting(std::function<int64_t()> now_ms) {
    port_handle.SetClockForTesting(std::move(now_ms));
  }

 private:
  // The fields, in the order the receiver lays them out. Read and write them only under the
  // thread rules above.
  platform::SerialTransfer read_record;     // the handshake read and the frame reads
  platform::SerialTransfer write_record;    // WriteByte's writes
  platform::SerialPort port_handle;         // the open port; closed when none
  uint32_t bytes_transferred = 0;           // count of the last completed read
  int32_t port_found = 0;                   // 1 to 4: the port that answered; 0: none
  int32_t last_error = 0;                   // last system error, or -1 after a frame size mismatch
  std::string status_text;                  // last failure's text; "" after a successful probe
  bool force_bit_0x40 = true;               // ReadStep sets bit 0x40 of a frame's first byte
  bool read_pending = false;                // a frame read is under way
  bool got_key = false;                     // the current ReadStep queued a key
  std::array<uint8_t, 8> receive_buffer{};  // one frame; zeroed before every frame read

  // Opens COMn, sets its line settings and greets it; true when it answered (port left open).
  // With `interruptible`, the handshake's pauses end early when the stop event is set (which is
  // then left set) and the port counts as not answering.
  // With a non-empty `identity`, only the device of that identity is opened.
  bool TryPort(int32_t n, bool interruptible, const std::string& identity = "");
  // The handshake on the open port: reset, greeting, and a 2-byte read that must complete at once.
  bool Handshake(bool interruptible);
  bool Pause(uint32_t ms, bool interruptible);
  // A frame read ended in failure `error`: forget it and, when the port broke, let it go.
  void ReadFailed(int error);
  // Appends `event` to the key queue unless it holds more than kKeyQueueLimit events already;
  // returns whether it did.
  bool QueueKey(const CKeyEvent& event);

  int32_t lost_port_ = 0;  // worker only: the port that went away and is to be reopened; 0: none
  std::string lost_identity_;           // worker only: the identity of lost_port_'s device
  WorkerClock::TimePoint next_reopen_;  // worker only: lost_port_'s next attempt, by clock_
  WorkerClock* clock_ = &WorkerClock::Steady();        // see SetWorkerClock
  std::unique_ptr<LircdSource> lircd_;                 // see UseLircd; null without lircd
  std::function<void(const std::string&)> port_news_;  // see SetPortNews
  mutable platform::Mutex key_map_lock_;               // guards key_map and key_names_
  // Key code -> command: see SetKeyMap.
  std::map<std::string, std::string> key_map GUARDED_BY(key_map_lock_);
  KeyNames key_names_ GUARDED_BY(key_map_lock_);  // see SetKeyNames
  // See SetKeyMapChanged.
  std::function<void(const std::map<std::string, std::string>&)> key_map_changed_;

  platform::LockedQueue<CKeyEvent> key_queue_;      // the frame reader appends, Dispatch takes
  platform::LockedQueue<std::string> output_list_;  // see output_list()
  platform::Event receiver_start_event_{platform::Event::Reset::kAuto};
  platform::Event receiver_stop_event_{platform::Event::Reset::kAuto};
  // The open waiting dialog, kNoLearnDialog outside learn mode. Set by the window (release);
  // changed back to none only under learn_lock_.
  std::atomic<LearnDialogHandle> learn_dialog_handle_{kNoLearnDialog};
  // Makes a key's binding and the window's cancelling exclusive; guards the command being learnt
  // and the displaced command.
  platform::Mutex learn_lock_;
  std::string command_being_learnt_ GUARDED_BY(learn_lock_);
  std::string displaced_command_ GUARDED_BY(learn_lock_) = "---";
};

}  // namespace veltrop

#endif  // VELTROP_RECEIVER_IR_RECEIVER_H_
