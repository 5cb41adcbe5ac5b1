#include "routing/forwarder.h"

#include <optional>
#include <string>
#include <utility>

namespace veltrop {
namespace {

// Moves `source` into the camera queue one string at a time, so that producers can append
// between two moves.
void MoveAll(platform::LockedQueue<std::string>& source, CCamera& camera) {
  while (std::optional<std::string> command = source.Pop()) camera.Enqueue(std::move(*command));
}

}  // namespace

int RunForwarder(InterfaceQueue& interface_queue, CIrReceiver& receiver, CCamera& camera) {
  for (;;) {
    if (camera.queue().StopSignalled()) return 0;
    MoveAll(interface_queue, camera);
    MoveAll(receiver.output_list(), camera);
    // The stop is manual-reset: waiting on it as the pause leaves it set for the check at the top
    // of the loop (and for the camera worker).
    camera.queue().WaitForStop(kForwarderPause);
  }
}

}  // namespace veltrop
