// A first-in, first-out queue that several threads share, each operation under the queue's one
// lock, which is held for that operation only and never while the caller's code runs. So two
// queues never lock each other out: moving an item from one queue to another holds one lock at a
// time. Every operation may be called from any thread and never fails (short of running out of
// memory, where the queue is left as it was).
#ifndef VELTROP_PLATFORM_LOCKED_QUEUE_H_
#define VELTROP_PLATFORM_LOCKED_QUEUE_H_

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/mutex.h"

namespace veltrop::platform {

template <typename T>
class LockedQueue {
 public:
  LockedQueue() = default;
  LockedQueue(const LockedQueue&) = delete;
  LockedQueue& operator=(const LockedQueue&) = delete;

  // Appends `item` at the tail.
  void Push(T item) {
    MutexLock hold(lock_);
    items_.push_back(std::move(item));
  }
  // Removes and returns the head; none when the queue is empty.
  std::optional<T> Pop() {
    MutexLock hold(lock_);
    if (items_.empty()) return std::nullopt;
    std::optional<T> head(std::move(items_.front()));
    items_.pop_front();
    return head;
  }
  // Removes and returns the head unless `keep` says it stays; none when the queue is empty or
  // the head stays.
  template <typename Keep>
  std::optional<T> PopUnless(const Keep& keep) {
    MutexLock hold(lock_);
    if (items_.empty() || keep(items_.front())) return std::nullopt;
    std::optional<T> head(std::move(items_.front()));
    items_.pop_front();
    return head;
  }
  // Removes every item and returns them, oldest first.
  std::deque<T> TakeAll() {
    MutexLock hold(lock_);
    return std::exchange(items_, {});
  }
  // Copies of the items, oldest first; the queue is unchanged.
  std::vector<T> Snapshot() const {
    MutexLock hold(lock_);
    return {items_.begin(), items_.end()};
  }
  size_t Size() const {
    MutexLock hold(lock_);
    return items_.size();
  }

 private:
  mutable Mutex lock_;  // guards items_
  std::deque<T> items_ GUARDED_BY(lock_);
};

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_LOCKED_QUEUE_H_
