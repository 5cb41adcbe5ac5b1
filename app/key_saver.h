// The key file's saves, on a thread of their own: a save may wait up to KeyStore::kLockWaitMs
// for another program's lock, and neither the window ("Forget") nor the receiver worker (a key
// learnt) may wait that long. Requests that come while a save runs are gathered into the next
// one, which writes the map as it is by then.
//
// Threads: Request from any thread; the constructor and Finish on the owner's. The save
// function runs on the saver's thread, one call at a time.
#ifndef VELTROP_APP_KEY_SAVER_H_
#define VELTROP_APP_KEY_SAVER_H_

#include <functional>
#include <thread>

#include "platform/mutex.h"

namespace veltrop {

class CKeySaver {
 public:
  // `save` gets the bits of every Request since its last call (never 0).
  explicit CKeySaver(std::function<void(unsigned changes)> save);
  // Finish.
  ~CKeySaver();
  CKeySaver(const CKeySaver&) = delete;
  CKeySaver& operator=(const CKeySaver&) = delete;

  // Asks for a save; returns at once.
  void Request(unsigned change) EXCLUDES(mu_);
  // Runs the save still asked for, then ends the thread. Later requests are ignored.
  void Finish() EXCLUDES(mu_);

 private:
  void Run() EXCLUDES(mu_);

  const std::function<void(unsigned)> save_;
  platform::Mutex mu_;
  platform::CondVar wake_;
  unsigned pending_ GUARDED_BY(mu_) = 0;
  bool finishing_ GUARDED_BY(mu_) = false;
  std::thread thread_;
};

}  // namespace veltrop

#endif  // VELTROP_APP_KEY_SAVER_H_
