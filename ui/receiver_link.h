// ReceiverLink: what the main window asks of the key receiver and reads of it: its port for the
// settings boxes, its worker's start and stop, learning a key for a command through the waiting
// dialog, and the keys bound (--remember-keys).
//
// The application implements it over the receiver (app/receiver_link_adapter.h); widget tests
// play the receiver through a fake (ui/test_links.h).
#ifndef VELTROP_UI_RECEIVER_LINK_H_
#define VELTROP_UI_RECEIVER_LINK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "window_link/main_window_link.h"

namespace veltrop::ui {

class ReceiverLink {
 public:
  // One binding of the key map: the key's code, its command, and, for an lircd key whose names
  // are known, its remote's and button's names (both empty otherwise).
  struct KeyName {
    std::string remote;
    std::string button;
  };
  struct BoundKey {
    std::string code;
    std::string command;
    KeyName names;
  };

  virtual ~ReceiverLink() = default;

  // The COM port (1 to 4) whose receiver answered the probe; 0: none. Any thread.
  virtual int32_t PortFound() const = 0;
  // Lets the receiver worker start reading keys; keys that arrived before are lost. The window
  // thread, once, as the last step of the window's initialisation.
  virtual void StartReceiving() = 0;
  // Asks the receiver worker to end; it does at its next look. Any thread; more than once is
  // harmless.
  virtual void SignalStop() = 0;

  // Learning a key, all on the window thread:
  // 1. SetCommandBeingLearnt(command), then the waiting dialog opens;
  // 2. PublishLearnDialog(its handle) once it has opened: the receiver worker now learns;
  // 3a. the worker binds the next key and asks the window (MainWindowLink::EndLearnDialog) to
  //     end the dialog with 0; the window then reads DisplacedCommand(), and calls
  //     ClearDisplacedCommand() once it has marked that command's item;
  // 3b. the user dismisses the dialog: CancelLearning(handle). True: learning ended without a
  //     key. False: a key was bound first, so it goes on as in 3a.
  virtual void SetCommandBeingLearnt(const std::string& command) = 0;
  virtual void PublishLearnDialog(LearnDialogHandle dialog) = 0;
  // Ends learning if `dialog` is still the dialog being learnt for; returns whether it was. Only
  // with a handle that was published.
  virtual bool CancelLearning(LearnDialogHandle dialog) = 0;
  // The command the last learnt key was bound to before: "---" before any learning, "" when it
  // was the same command or after ClearDisplacedCommand.
  virtual std::string DisplacedCommand() = 0;
  virtual void ClearDisplacedCommand() = 0;

  // Every binding, in key code order. Any thread; never waits for the worker.
  virtual std::vector<BoundKey> BoundKeys() const = 0;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_RECEIVER_LINK_H_
