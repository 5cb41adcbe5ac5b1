// The forwarder: moves commands from the producers' queues into the camera queue.
//
// One pass moves the whole interface queue, then the whole output list of the receiver, one
// string at a time (the source's lock is let go before the camera queue's is taken: the forwarder
// never holds two locks), then pauses 50 ms. So when a pass finds commands in both, the window's
// run first. The pause ends early when the camera's stop event is set; the forwarder ends at its
// next check of that event, with whatever is still queued left where it is.
#ifndef VELTROP_ROUTING_FORWARDER_H_
#define VELTROP_ROUTING_FORWARDER_H_

#include <chrono>

#include "camera/camera.h"
#include "receiver/ir_receiver.h"
#include "routing/interface_queue.h"

namespace veltrop {

inline constexpr std::chrono::milliseconds kForwarderPause{50};

// The forwarder thread's body; returns 0 once the camera stop event has been seen. The three
// objects must outlive the call.
int RunForwarder(InterfaceQueue& interface_queue, CIrReceiver& receiver, CCamera& camera);

}  // namespace veltrop

#endif  // VELTROP_ROUTING_FORWARDER_H_
