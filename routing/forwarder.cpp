#include "routing/forwarder.h"

#include <deque>
#include <mutex>
#include <string>

namespace veltrop {
namespace {

// Moves `source` into the camera queue, taking `source_lock` once per string so that
// producers can append between two moves.
void MoveAll(std::mutex& source_lock, std::deque<std::string>& source, CCamera& camera) {
  for (;;) {
    std::lock_guard<std::mutex> hold(source_lock);
    if (source.empty()) return;
    camera.Enqueue(source.front());
    source.pop_front();
  }
}

}  // namespace

int RunForwarder(InterfaceQueue& interface_queue, CIrReceiver& receiver, CCamera& camera) {
  for (;;) {
    if (camera.camera_stop_event.Test()) return 0;
    MoveAll(interface_queue.lock, interface_queue.commands, camera);
    MoveAll(receiver.output_lock, receiver.output_list, camera);
    // The stop event is manual-reset: waiting on it as the pause leaves it set for the check at
    // the top of the loop (and for the camera worker).
    camera.camera_stop_event.WaitFor(kForwarderPause);
  }
}

}  // namespace veltrop
