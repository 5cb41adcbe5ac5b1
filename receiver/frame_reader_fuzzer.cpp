// Feeds the frame reader arbitrary bytes in arbitrary pieces, with pauses between them, and checks
// every key event it makes against a model of the framing: six bytes make a frame, a partial frame
// is dropped once its bytes have stopped for longer than kFrameGapMs, and the queue takes one
// event more than its limit.
//
// The line is the fuzz build's in-memory one (platform/serial_port_fake.h): no system call per
// byte, and a clock that moves only when the input says so.
//
// Input: a sequence of [control byte][0 to 15 data bytes]. The control byte's low four bits are
// the number of data bytes sent in one piece; bit 0x10 lets more than kFrameGapMs pass before it;
// bit 0x80 then takes events off the queue (all of them with bit 0x40, else one), as the worker
// would; high bits 0x70 first fill the queue up to its limit, so that short inputs reach it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/serial_port_fake.h"
#include "receiver/ir_receiver.h"

namespace {

using veltrop::CIrReceiver;
using veltrop::CKeyEvent;
namespace fake_line = veltrop::platform::fake_line;

void Require(bool condition) {
  if (!condition) std::abort();
}

// What the reader should have made of the bytes so far.
struct Model {
  std::array<uint8_t, 8> partial{};
  size_t partial_size = 0;
  std::deque<std::string> queue;  // key codes

  void Gap() { partial_size = 0; }
  // One more byte; a frame it completes joins the queue unless the queue is over its limit.
  void Byte(uint8_t byte) {
    partial[partial_size++] = byte;
    if (partial_size < veltrop::kFrameSize) return;
    partial_size = 0;
    if (queue.size() > veltrop::kKeyQueueLimit) return;
    std::array<uint8_t, 8> frame{};
    std::copy_n(partial.begin(), veltrop::kFrameSize, frame.begin());
    frame[0] |= 0x40;
    queue.emplace_back(veltrop::MakeKeyEvent(frame).Code());
  }
};

// The queue and the model agree; the first `checked` events are known to (a cheap check that
// keeps the fuzzer fast while the queue is long).
void RequireSame(CIrReceiver& receiver, const Model& model, size_t* checked) {
  Require(receiver.KeyCount() == static_cast<int32_t>(model.queue.size()));
  if (*checked == model.queue.size()) return;
  const std::vector<CKeyEvent> queue = receiver.key_queue_for_testing().Snapshot();
  for (size_t i = *checked; i < model.queue.size(); ++i) {
    Require(queue[i].Code() == model.queue[i]);
  }
  *checked = model.queue.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake_line::Reset();
  CIrReceiver receiver(-1);  // no probe
  receiver.AdoptPort(0);     // the fake line, whatever the descriptor
  Model model;
  size_t checked = 0;

  size_t at = 0;
  while (at < size) {
    const uint8_t control = data[at++];
    size_t piece = control & 0x0F;
    if (piece > size - at) piece = size - at;
    if ((control & 0x10) != 0) {
      fake_line::AdvanceClock(veltrop::kFrameGapMs + 1);
      model.Gap();
    }
    if ((control & 0xF0) == 0x70) {
      const CKeyEvent backlog = veltrop::MakeKeyEvent({0x40, 0, 0, 0, 0, 0, 0, 0});
      while (receiver.key_queue_for_testing().Size() < veltrop::kKeyQueueLimit) {
        receiver.key_queue_for_testing().Push(backlog);
        model.queue.emplace_back(backlog.Code());
      }
    }
    fake_line::Feed(data + at, piece);
    for (size_t i = 0; i < piece; ++i) model.Byte(data[at + i]);
    at += piece;
    // Step until the line is empty; every step with input waiting consumes some of it.
    for (int steps = 0; steps < 64; ++steps) {
      const bool queued = receiver.ReadStep();
      if (!queued && fake_line::Pending() == 0) break;
    }
    Require(fake_line::Pending() == 0);
    RequireSame(receiver, model, &checked);
    if ((control & 0x80) != 0 && receiver.KeyCount() != 0) {
      if ((control & 0x40) != 0) {
        receiver.Dispatch();  // nothing bound: empties the queue
        model.queue.clear();
        checked = 0;
      } else {
        receiver.key_queue_for_testing().Pop();
        model.queue.pop_front();
        --checked;
      }
      RequireSame(receiver, model, &checked);
    }
  }
  // The plug is pulled: the read ends, nothing is queued, the port is let go.
  fake_line::HangUp();
  const int32_t before = receiver.KeyCount();
  Require(!receiver.ReadStep());
  Require(!receiver.ReadPending());
  Require(receiver.KeyCount() == before);
  Require(!receiver.PortOpen());
  return 0;
}
