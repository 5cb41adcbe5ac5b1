/*
 * Serves one host's operation requests in a loop: Run reads a request, collects the host's data if
 * the request announces some, lets the staged faults or Execute decide the reply, then sends data,
 * response and events in that order. Faults, log and camera state are shared under state_.mutex,
 * which is let go before a reply is delayed or sent. A false from ReceiveData, SendData or Respond
 * ends the loop and with it this host's session.
 */
#include "testing/ptpip/command_channel.h"

#include <algorithm>
#include <thread>

namespace veltrop::ptpip {
namespace {

constexpr uint64_t kChunk = 64 * 1024;  // content per data packet

}  // namespace

void CommandChannel::Run() {
  Packet type;
  std::vector<uint8_t> payload;
  while (connection_->Read(&type, &payload)) {
    if (type == Packet::kProbeRequest) {
      connection_->Write(Packet::kProbeResponse, {});
      continue;
    }
    if (type != Packet::kOperationRequest) continue;  // a stray cancel or data packet
    Reader in(payload);
    const uint32_t data_phase = in.U32();
    Request request;
    request.code = in.U16();
    request.transaction = in.U32();
    while (in.left() >= 4 && request.count < request.params.size()) {
      request.params[request.count++] = in.U32();
    }
    if (!in.ok()) break;
    std::vector<uint8_t> data_out;
    // The host's data is read before the lock is taken, so a slow host does not hold up other
    // users of the state. A cancel of this transaction ends the channel too, because ReceiveData
    // returns false for it.
    if (data_phase == kDataPhaseOut && !ReceiveData(request.transaction, &data_out)) break;

    Reply reply;
    std::chrono::milliseconds delay{0};
    std::optional<uint64_t> drop_after;
    uint64_t rate = 0;
    {
      platform::MutexLock lock(state_.mutex);
      // Logged ahead of the faults, so a request that is then held, hung or refused is in the log
      // too.
      state_.log.push_back(request.code);
      while (!state_.faults.gone && state_.faults.held.contains(request.code)) {
        state_.released.Wait(state_.mutex);
      }
      if (state_.faults.gone) break;
      if (auto it = state_.faults.delay.find(request.code); it != state_.faults.delay.end()) {
        delay = it->second;
      }
      // A positive count is used up one request at a time, a negative one never runs out, and 0
      // means no hang.
      if (auto hang = state_.faults.hang.find(request.code);
          hang != state_.faults.hang.end() && hang->second != 0) {
        if (hang->second > 0) --hang->second;
        continue;  // never answered; the next request is read as usual
      }
      // The operation's own busy fault, else the one every operation meets.
      auto busy = state_.faults.busy.find(request.code);
      if (busy == state_.faults.busy.end() || busy->second == 0) {
        busy = state_.faults.busy.find(kAnyOperation);
      }
      const bool staged = busy != state_.faults.busy.end() && busy->second != 0;
      // With busy 2 and busy_after 1, the first request is executed (1 to 0), the next two get
      // kDeviceBusy (2 to 1 to 0) and the fourth is executed again. A refusal or a card write in
      // progress uses up neither count.
      int* answered_first = staged ? &state_.faults.busy_after[busy->first] : nullptr;
      const bool writing_card = std::chrono::steady_clock::now() < state_.faults.busy_until;
      if (auto refused = state_.faults.refuse.find(request.code);
          refused != state_.faults.refuse.end()) {
        reply.code = refused->second;
      } else if (!writing_card && staged && *answered_first > 0) {
        --*answered_first;
        // The shared flag is loaded from this host's own before Execute and copied back after it,
        // all under one lock, so another host's session is not taken for this one's.
        state_.session_open = session_open_;
        reply = Execute(state_, request, data_out);
        session_open_ = state_.session_open;
      } else if (writing_card || staged) {
        if (!writing_card && busy->second > 0) --busy->second;
        reply.code = rc::kDeviceBusy;
      } else {
        state_.session_open = session_open_;
        reply = Execute(state_, request, data_out);
        session_open_ = state_.session_open;
      }
      if (reply.has_data && state_.faults.drop_op == request.code) {
        drop_after = state_.faults.drop_after;
        state_.faults.drop_op.reset();  // once
      }
      rate = state_.faults.bytes_per_second;
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (reply.has_data && !SendData(request.transaction, reply, drop_after, rate)) break;
    if (!Respond(request.transaction, reply)) break;
    if (!reply.events.empty()) hooks_.send_events(reply.events, request.transaction);
  }
  platform::MutexLock lock(state_.mutex);
  if (session_open_) state_.session_open = false;
}

bool CommandChannel::ReceiveData(uint32_t transaction, std::vector<uint8_t>* data) {
  Packet type;
  std::vector<uint8_t> payload;
  for (;;) {
    if (!connection_->Read(&type, &payload)) return false;
    Reader in(payload);
    if (in.U32() != transaction) continue;
    if (type == Packet::kStartData) {
      // The announced size is only a hint: at most 1 MiB is reserved, and longer data grows the
      // vector as it arrives.
      data->reserve(static_cast<size_t>(std::min<uint64_t>(in.U64(), 1u << 20)));
    } else if (type == Packet::kData || type == Packet::kEndData) {
      data->insert(data->end(), payload.begin() + 4, payload.end());
      if (type == Packet::kEndData) return true;
    } else if (type == Packet::kCancel) {
      return false;
    }
  }
}

bool CommandChannel::SendData(uint32_t transaction, const Reply& reply,
                              std::optional<uint64_t> drop_after, uint64_t bytes_per_second) {
  const uint64_t total = reply.data_size();
  if (!connection_->Write(Packet::kStartData, Writer().U32(transaction).U64(total).bytes())) {
    return false;
  }
  std::vector<uint8_t> block;
  uint64_t sent = 0;
  // Runs once even for a total of 0, so an empty reply still gets its end packet.
  do {
    const uint64_t n = std::min(kChunk, total - sent);
    // Tested before each packet is sent: with a limit of 100000 and a larger object, the first
    // 65536 bytes go out and the second packet, which would reach 131072, is withheld whole.
    if (drop_after && sent + n > *drop_after) {
      hooks_.drop();
      return false;
    }
    Writer packet;
    packet.U32(transaction);
    block.resize(static_cast<size_t>(n));
    if (reply.object) {
      reply.object->Read(reply.offset + sent, block.size(), block.data());
    } else {
      std::copy_n(reply.data.begin() + static_cast<ptrdiff_t>(sent), n, block.begin());
    }
    packet.Bytes(block);
    sent += n;
    // The last piece travels in the end packet.
    if (!connection_->Write(sent == total ? Packet::kEndData : Packet::kData, packet.bytes())) {
      return false;
    }
    if (bytes_per_second > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / bytes_per_second));
    }
  } while (sent < total);
  return true;
}

bool CommandChannel::Respond(uint32_t transaction, const Reply& reply) {
  Writer w;
  w.U16(reply.code).U32(transaction);
  for (uint32_t p : reply.params) w.U32(p);
  return connection_->Write(Packet::kOperationResponse, w.bytes());
}

}  // namespace veltrop::ptpip
