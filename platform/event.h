// Events that a thread can set and another can wait for, and a wait for several of them at once
// (together with any other file descriptor, such as a serial port).
//
// An auto-reset event stays signalled until one waiter sees it; that waiter's Test() or Wait()
// clears it, so one Set() releases exactly one waiter. A manual-reset event stays signalled
// until Clear(). Both start unsignalled. All operations may be called from any thread.
#ifndef VELTROP_PLATFORM_EVENT_H_
#define VELTROP_PLATFORM_EVENT_H_

#include <chrono>
#include <initializer_list>
#include <span>

namespace veltrop::platform {

class Event {
 public:
  enum class Reset { kAuto, kManual };

  // Unsignalled. When the system cannot provide an event, valid() is false and every operation
  // behaves as on an event that is never set.
  explicit Event(Reset reset = Reset::kAuto);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool valid() const { return fd_ >= 0; }
  Reset reset() const { return reset_; }

  // Signals the event. Setting a signalled event changes nothing.
  void Set();
  // Makes the event unsignalled.
  void Clear();
  // Tells without waiting whether the event is signalled; an auto-reset event is cleared by a
  // true answer.
  bool Test();
  // Waits without time limit until the event is signalled; clears an auto-reset event.
  void Wait();
  // As Wait(), but gives up after `timeout`; returns whether the event was seen.
  bool WaitFor(std::chrono::milliseconds timeout);

  // A descriptor that polls readable while the event is signalled. For WaitForAny only: reading
  // from it is the event's own business.
  int fd() const { return fd_; }

 private:
  const Reset reset_;
  const int fd_;
};

// Sleeps until one of `fds` is readable, hung up or in error, or until `timeout_ms` has passed
// (negative: no limit). Returns the index of the first ready descriptor, or -1 on time-out.
// Consumes nothing: an event found ready is still signalled afterwards. Negative descriptors in
// the list are skipped. Any thread.
int WaitForAny(std::initializer_list<int> fds, int timeout_ms);
// The same for a list put together at run time.
int WaitForAny(std::span<const int> fds, int timeout_ms);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_EVENT_H_
