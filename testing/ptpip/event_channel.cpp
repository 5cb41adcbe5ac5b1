/*
 * Reads the host's packets, answering probes and ignoring the rest, while Send writes events to
 * the same connection, whose write mutex keeps packets whole.
 */
#include "testing/ptpip/event_channel.h"

namespace veltrop::ptpip {

void EventChannel::Run() {
  Packet type;
  std::vector<uint8_t> payload;
  while (connection_->Read(&type, &payload)) {
    if (type == Packet::kProbeRequest) connection_->Write(Packet::kProbeResponse, {});
  }
}

bool EventChannel::Send(const Event& event, uint32_t transaction) {
  Writer w;
  w.U16(event.code).U32(transaction);
  for (uint32_t p : event.params) w.U32(p);
  return connection_->Write(Packet::kEvent, w.bytes());
}

}  // namespace veltrop::ptpip
