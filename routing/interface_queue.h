// The interface queue: commands that the window posts for the camera.
//
// The window thread appends with PostCommand; the forwarder removes from the head. Each entry
// is the queue's own copy of the string.
#ifndef VELTROP_ROUTING_INTERFACE_QUEUE_H_
#define VELTROP_ROUTING_INTERFACE_QUEUE_H_

#include <deque>
#include <mutex>
#include <string>

namespace veltrop {

struct InterfaceQueue {
  std::mutex lock;  // the interface lock: guards `commands`
  std::deque<std::string> commands;
};

// Appends a copy of `command` at the tail of the queue, holding the interface lock only for
// the append. Never fails. Any thread; the window thread in this program.
void PostCommand(InterfaceQueue& queue, std::string command);

}  // namespace veltrop

#endif  // VELTROP_ROUTING_INTERFACE_QUEUE_H_
