/*
 * Drives the receiver's steps from one loop, so reading, learning and dispatching never overlap.
 */
#include "receiver/receiver_worker.h"

#include "platform/sleep.h"

namespace veltrop {

int RunReceiverWorker(CIrReceiver& receiver, const MainWindowRef& main_window) {
  receiver.WaitForStart();
  for (;;) {
    // Tested before each read, so keys still queued when a stop is seen stay unhandled.
    if (receiver.TakeStop()) return 0;
    receiver.ReadStep();
    if (receiver.KeyCount() == 0) {
      receiver.WaitForPort();
      continue;
    }
    main_window.BlinkLed(kReceiverLedId, 300);
    if (const LearnDialogHandle learnt = receiver.LearnStep(); learnt != kNoLearnDialog) {
      main_window.EndLearnDialog(learnt, 0);
      continue;
    }
    receiver.Dispatch();
    platform::YieldThread();
  }
}

}  // namespace veltrop
