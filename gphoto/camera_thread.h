// The one thread that talks to libgphoto2, and the time limit on every call made through it.
//
// libgphoto2 drives one camera from one thread at a time, and a camera that stops answering can
// keep a call waiting for a long time (a busy answer to a capture: for ever). Run() hands a job to
// the camera thread and waits until it ends, for at most the time limit without a sign of
// progress (Progress(): a block of a transfer, libgphoto2's idle and progress callbacks; and the
// camera thread working on the processor for at least a quarter of the time since the last sign, as
// libgphoto2 does for minutes while it lists a folder of 100,000 pictures, where a call that waits
// for a camera that stopped answering sleeps). A grace
// before the limit runs out the job is cancelled (Cancelled() turns true, which libgphoto2 learns
// through its cancel callback) and the thread is interrupted in whatever system call it waits in
// (a signal without restart, so that the call fails with EINTR), again and again until the job
// ends. Run() returns when the job ended, or at the limit: a call never takes longer than the
// limit. A job must therefore own everything it touches; the caller's buffers are filled by the
// caller after Run() returned true.
//
// After a time-out the thread takes the next job only once the cancelled one has ended (Busy()
// tells); until then Run() returns false at once. Cancel() cancels the job in progress from any
// thread. Run() may be called from any thread; one job runs at a time, in call order.
#ifndef VELTROP_GPHOTO_CAMERA_THREAD_H_
#define VELTROP_GPHOTO_CAMERA_THREAD_H_

#include <pthread.h>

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
  // Joins the thread when no job runs; otherwise (a job that outlived its time-out) leaves it
  // running detached at once, and the caller must keep the code it runs loaded.
  ~CameraThread();
  CameraThread(const CameraThread&) = delete;
  CameraThread& operator=(const CameraThread&) = delete;

  // Runs `job` on the camera thread. True when it ended in time; false when it ran out of time,
  // or when an earlier job that ran out of time is still running (the job then did not run).
  bool Run(std::function<void()> job);

  // For the camera thread's jobs and callbacks.
  void Progress();
  bool Cancelled() const { return shared_->cancelled.load(); }

  // Cancels the job in progress, if any, as a time-out would (Run() then returns true once the
  // job ended). Any thread.
  void Cancel();

  // True while a job that ran out of time still runs.
  bool Busy();

  // The time a call may wait without progress.
  std::chrono::milliseconds limit() const { return idle_limit_; }

 private:
  // Shared with the thread, so that a thread left running detached outlives this object safely.
  struct Shared {
    platform::Mutex mutex;       // guards queue, stopping, started, done, last_progress, native
    platform::CondVar wake;      // a job was queued, or stopping turned true
    platform::CondVar finished;  // done grew
    std::deque<std::function<void()>> queue GUARDED_BY(mutex);
    bool stopping GUARDED_BY(mutex) = false;
    unsigned long long started GUARDED_BY(mutex) = 0;  // jobs handed over
    unsigned long long done GUARDED_BY(mutex) = 0;     // jobs finished
    std::chrono::steady_clock::time_point last_progress GUARDED_BY(mutex);
    std::chrono::nanoseconds cpu_at_progress GUARDED_BY(mutex){0};  // the thread's CPU time then
    std::atomic<bool> cancelled{false};    // the job in progress is to stop
    pthread_t native GUARDED_BY(mutex){};  // the thread, for interrupting it
  };
  static void Loop(const std::shared_ptr<Shared>& shared);
  static void Interrupt(Shared& s) REQUIRES(s.mutex);
  // Takes the camera thread's work on the processor since the last sign of progress for one,
  // when it covers at least a quarter of that time; true when it did.
  static bool Working(Shared& s) REQUIRES(s.mutex);

  const std::chrono::milliseconds idle_limit_;
  const std::chrono::milliseconds grace_;  // cancelled this long before the limit
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_CAMERA_THREAD_H_
