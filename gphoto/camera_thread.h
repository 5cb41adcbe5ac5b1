// The one thread that talks to libgphoto2, and the time limit on every call made through it.
//
// libgphoto2 drives one camera from one thread at a time, and a camera that stops answering can
// keep a call waiting for a long time. Run() hands a job to the camera thread and waits until it
// ends or until the time limit passes without a sign of progress (Progress(): a block of a
// transfer, libgphoto2's idle and progress callbacks). After such a time-out the job is asked to
// stop (Cancelled() turns true), Run() returns false at once, and so does every later Run(): the
// camera counts as gone. A job must therefore own everything it touches; the caller's buffers are
// filled by the caller after Run() returned true.
//
// Run() may be called from any thread; one job runs at a time, in call order.
#ifndef VELTROP_GPHOTO_CAMERA_THREAD_H_
#define VELTROP_GPHOTO_CAMERA_THREAD_H_

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "platform/mutex.h"

namespace veltrop::gphoto {

class CameraThread {
 public:
  explicit CameraThread(std::chrono::milliseconds idle_limit);
  // Waits for the thread when its job ends within the time limit; otherwise leaves it running
  // detached (Detached() tells), and the caller must keep the code it runs loaded.
  ~CameraThread();
  CameraThread(const CameraThread&) = delete;
  CameraThread& operator=(const CameraThread&) = delete;

  // Runs `job` on the camera thread. True when it ended in time; false after a time-out, now or
  // in an earlier call (the job then did not run).
  bool Run(std::function<void()> job);

  // For the camera thread's jobs and callbacks.
  void Progress();
  bool Cancelled() const { return shared_->timed_out.load(); }

  // Waits up to one time limit for the jobs handed over to end; true when they did.
  bool WaitIdle();

  // True once a call timed out.
  bool TimedOut() const { return shared_->timed_out.load(); }

 private:
  // Shared with the thread, so that a thread left running detached outlives this object safely.
  struct Shared {
    platform::Mutex mutex;       // guards queue, stopping, started, done, last_progress
    platform::CondVar wake;      // a job was queued, or stopping turned true
    platform::CondVar finished;  // done grew
    std::deque<std::function<void()>> queue GUARDED_BY(mutex);
    bool stopping GUARDED_BY(mutex) = false;
    unsigned long long started GUARDED_BY(mutex) = 0;  // jobs handed over
    unsigned long long done GUARDED_BY(mutex) = 0;     // jobs finished
    std::chrono::steady_clock::time_point last_progress GUARDED_BY(mutex);
    std::atomic<bool> timed_out{false};
  };
  static void Loop(const std::shared_ptr<Shared>& shared);

  const std::chrono::milliseconds idle_limit_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_CAMERA_THREAD_H_
