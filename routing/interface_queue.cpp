/*
 * Appends a command at the queue's tail while holding the queue's own mutex.
 */
#include "routing/interface_queue.h"

#include <utility>

namespace veltrop {

void PostCommand(InterfaceQueue& queue, std::string command) {
  std::lock_guard<std::mutex> hold(queue.lock);
  queue.commands.push_back(std::move(command));
}

}  // namespace veltrop
