// The receiver worker: the thread that turns remote keys into commands.
#ifndef VELTROP_RECEIVER_RECEIVER_WORKER_H_
#define VELTROP_RECEIVER_RECEIVER_WORKER_H_

#include "receiver/ir_receiver.h"
#include "window_link/main_window_link.h"

namespace veltrop {

// Runs the receiver worker on the calling thread; returns 0 when it ends.
//
// Waits for the receiver's start event, then loops: ends when the stop event is set (testing it
// consumes it); takes one ReadStep; when keys are queued, blinks LED kReceiverLedId for 300 ms
// through `main_window` and either binds the last of them in learn mode (and asks the window to
// end the waiting dialog with result 0) or dispatches them all through the key map into the
// output list and yields once.
//
// It never spins: with no key queued it sleeps in CIrReceiver::WaitForPort until a byte arrives,
// a line from lircd arrives (UseLircd), the stop event is set, or the retry interval of a port
// that went away or of lircd's connection ends, so an idle worker
// costs almost no CPU while a key is handled as soon as its last byte arrives. A stop set while
// the worker waits wakes it at once, also while it still waits for its start: a worker that was
// never started can thus always be joined.
int RunReceiverWorker(CIrReceiver& receiver, const MainWindowRef& main_window);

}  // namespace veltrop

#endif  // VELTROP_RECEIVER_RECEIVER_WORKER_H_
