/*
 * Passes the window's calls on to the key receiver one for one, in the calling thread and with the
 * receiver's answers handed back unchanged. Only the list of bindings is rebuilt, because the
 * window has its own type for them.
 */
#include "app/receiver_link_adapter.h"

#include <utility>

namespace veltrop {

int32_t CReceiverLinkAdapter::PortFound() const { return receiver_.PortFound(); }

void CReceiverLinkAdapter::StartReceiving() { receiver_.StartReceiving(); }

void CReceiverLinkAdapter::SignalStop() { receiver_.SignalStop(); }

void CReceiverLinkAdapter::SetCommandBeingLearnt(const std::string& command) {
  receiver_.SetCommandBeingLearnt(command);
}

void CReceiverLinkAdapter::PublishLearnDialog(LearnDialogHandle dialog) {
  receiver_.PublishLearnDialog(dialog);
}

bool CReceiverLinkAdapter::CancelLearning(LearnDialogHandle dialog) {
  return receiver_.CancelLearning(dialog);
}

std::string CReceiverLinkAdapter::DisplacedCommand() { return receiver_.DisplacedCommand(); }

void CReceiverLinkAdapter::ClearDisplacedCommand() { receiver_.ClearDisplacedCommand(); }

// Keeps the receiver's order, and gives an empty list when there are no bindings.
std::vector<ui::ReceiverLink::BoundKey> CReceiverLinkAdapter::BoundKeys() const {
  std::vector<BoundKey> keys;
  // Taken by non-const reference so that the strings can be moved out instead of copied.
  for (CIrReceiver::BoundKey& key : receiver_.BoundKeys()) {
    keys.push_back(
        {.code = std::move(key.code),
         .command = std::move(key.command),
         .names = {.remote = std::move(key.names.remote), .button = std::move(key.names.button)}});
  }
  return keys;
}

}  // namespace veltrop
