// The interface queue: commands that the window posts for the camera.
//
// The window thread appends at the tail (Push); the forwarder removes from the head. Each entry
// is the queue's own copy of the string.
#ifndef VELTROP_ROUTING_INTERFACE_QUEUE_H_
#define VELTROP_ROUTING_INTERFACE_QUEUE_H_

#include <string>

#include "platform/locked_queue.h"

namespace veltrop {

using InterfaceQueue = platform::LockedQueue<std::string>;

}  // namespace veltrop

#endif  // VELTROP_ROUTING_INTERFACE_QUEUE_H_
