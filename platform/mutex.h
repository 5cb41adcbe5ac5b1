// A mutex, its scoped lock and a condition variable that Clang's thread-safety analysis
// (-Wthread-safety, the `clang` preset) understands, and the macros that state the lock rules:
// GUARDED_BY(m) on data only touched while m is held, REQUIRES(m) on functions that must be
// called with m held, EXCLUDES(m) on functions that take m themselves. The compiler then checks
// every access; on other compilers the macros compile to nothing.
//
// Mutex and CondVar behave exactly as std::mutex and std::condition_variable; any thread may use
// them. Locking a Mutex the calling thread already holds is undefined, as for std::mutex.
#ifndef VELTROP_PLATFORM_MUTEX_H_
#define VELTROP_PLATFORM_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VELTROP_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VELTROP_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VELTROP_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VELTROP_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VELTROP_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VELTROP_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) VELTROP_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VELTROP_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VELTROP_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) VELTROP_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) VELTROP_THREAD_ANNOTATION(lock_returned(x))

namespace veltrop::platform {

class CondVar;

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds the mutex from construction to destruction, except between Unlock() and Lock().
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // For a stretch that must run without the mutex (a job, a callback into the caller's code).
  void Unlock() RELEASE() {
    mutex_.Unlock();
    held_ = false;
  }
  void Lock() ACQUIRE() {
    mutex_.Lock();
    held_ = true;
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

// A condition variable for one Mutex. The waits take the mutex held, release it while they
// block, and return with it held again; like std::condition_variable they may wake without a
// notification, so the caller waits in a loop over its condition.
class CondVar {
 public:
  void Wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();
  }
  // False once `deadline` has passed.
  template <typename Clock, typename Duration>
  bool WaitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline)
      REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const bool in_time = condition_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return in_time;
  }
  void NotifyOne() { condition_.notify_one(); }
  void NotifyAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_MUTEX_H_
