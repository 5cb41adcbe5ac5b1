#include "gphoto/camera_thread.h"

#include <utility>

namespace veltrop::gphoto {

CameraThread::CameraThread(std::chrono::milliseconds idle_limit)
    : idle_limit_(idle_limit),
      shared_(std::make_shared<Shared>()),
      thread_([shared = shared_] { Loop(shared); }) {}

CameraThread::~CameraThread() {
  Shared& s = *shared_;
  bool ended = false;
  {
    platform::MutexLock lock(s.mutex);
    s.stopping = true;
    s.wake.NotifyAll();
    // A job that timed out may still be running; give it one more time limit to end.
    const auto deadline = std::chrono::steady_clock::now() + idle_limit_;
    while (s.done != s.started && s.finished.WaitUntil(s.mutex, deadline)) {
    }
    ended = s.done == s.started;
  }
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool CameraThread::Run(std::function<void()> job) {
  Shared& s = *shared_;
  platform::MutexLock lock(s.mutex);
  if (s.timed_out.load()) return false;
  const unsigned long long ticket = ++s.started;
  s.last_progress = std::chrono::steady_clock::now();
  s.queue.push_back(std::move(job));
  s.wake.NotifyAll();
  while (s.done < ticket) {
    const auto deadline = s.last_progress + idle_limit_;
    if (!s.finished.WaitUntil(s.mutex, deadline) && s.done < ticket &&
        std::chrono::steady_clock::now() >= s.last_progress + idle_limit_) {
      s.timed_out.store(true);
      return false;
    }
  }
  return true;
}

bool CameraThread::WaitIdle() {
  Shared& s = *shared_;
  platform::MutexLock lock(s.mutex);
  const auto deadline = std::chrono::steady_clock::now() + idle_limit_;
  while (s.done != s.started && s.finished.WaitUntil(s.mutex, deadline)) {
  }
  return s.done == s.started;
}

void CameraThread::Progress() {
  platform::MutexLock lock(shared_->mutex);
  shared_->last_progress = std::chrono::steady_clock::now();
}

void CameraThread::Loop(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  platform::MutexLock lock(s.mutex);
  for (;;) {
    while (!s.stopping && s.queue.empty()) s.wake.Wait(s.mutex);
    if (s.queue.empty()) return;  // stopping, nothing left
    std::function<void()> job = std::move(s.queue.front());
    s.queue.pop_front();
    lock.Unlock();
    if (!s.timed_out.load()) job();
    job = nullptr;  // what the job owns goes now, outside the lock
    lock.Lock();
    ++s.done;
    s.finished.NotifyAll();
  }
}

}  // namespace veltrop::gphoto
