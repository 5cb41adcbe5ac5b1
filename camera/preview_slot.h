// PreviewSlot: where the camera hands picture bytes for the window's preview (after "TAKEP", each
// live-view frame, each JPEG that tethering saved).
//
// The sink receives the bytes on the camera worker. It may decode them, then must hand them on
// (queue them to its own thread), never wait: it runs under the slot's lock, which is held only
// while the sink is replaced or called, never with another lock.
#ifndef VELTROP_CAMERA_PREVIEW_SLOT_H_
#define VELTROP_CAMERA_PREVIEW_SLOT_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/mutex.h"

namespace veltrop {

class PreviewSlot {
 public:
  using PreviewSink = std::function<void(std::vector<uint8_t> bytes)>;

  PreviewSlot() = default;
  PreviewSlot(const PreviewSlot&) = delete;
  PreviewSlot& operator=(const PreviewSlot&) = delete;

  // Null: no sink. Any thread: once this returns, the previous sink is not running and will not
  // be called again.
  void Set(PreviewSink sink) EXCLUDES(lock_);
  // Whether a sink is set now (so that bytes nobody takes are not read at all). Any thread.
  bool HasSink() const EXCLUDES(lock_);
  // Hands `bytes` to the sink; false (the bytes dropped) when there is none. Any thread.
  bool Deliver(std::vector<uint8_t> bytes) EXCLUDES(lock_);

 private:
  mutable platform::Mutex lock_;
  PreviewSink sink_ GUARDED_BY(lock_);
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_PREVIEW_SLOT_H_
