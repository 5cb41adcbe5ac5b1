/*
 * Gathers save requests for one thread: Request ORs its bits into a mask, and Run takes the whole
 * mask and saves with the mutex released, so requests made meanwhile wait for the next round.
 */
#include "app/key_saver.h"

#include <utility>

namespace veltrop {

CKeySaver::CKeySaver(std::function<void(unsigned)> save)
    : save_(std::move(save)), thread_([this] { Run(); }) {}

CKeySaver::~CKeySaver() { Finish(); }

void CKeySaver::Request(unsigned change) {
  platform::MutexLock lock(mu_);
  if (finishing_) return;
  pending_ |= change;
  wake_.NotifyOne();
}

void CKeySaver::Finish() {
  {
    platform::MutexLock lock(mu_);
    finishing_ = true;
    wake_.NotifyOne();
  }
  // Already joined when the destructor repeats an explicit Finish.
  if (thread_.joinable()) thread_.join();
}

void CKeySaver::Run() {
  platform::MutexLock lock(mu_);
  for (;;) {
    while (pending_ == 0 && !finishing_) wake_.Wait(mu_);
    if (pending_ == 0) return;  // finishing, nothing left to save
    const unsigned changes = std::exchange(pending_, 0u);
    lock.Unlock();
    save_(changes);
    lock.Lock();
  }
}

}  // namespace veltrop
