/*
 * Deliver calls the sink with the lock still held, which makes a Set on another thread wait until
 * a running call has ended.
 */
#include "camera/preview_slot.h"

#include <utility>

namespace veltrop {

void PreviewSlot::Set(PreviewSink sink) {
  platform::MutexLock lock(lock_);
  sink_ = std::move(sink);
}

bool PreviewSlot::HasSink() const {
  platform::MutexLock lock(lock_);
  return static_cast<bool>(sink_);
}

bool PreviewSlot::Deliver(std::vector<uint8_t> bytes) {
  platform::MutexLock lock(lock_);
  if (!sink_) return false;
  sink_(std::move(bytes));
  return true;
}

}  // namespace veltrop
