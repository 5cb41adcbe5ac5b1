#include "gphoto/camera_thread.h"

#include <utility>

namespace veltrop::gphoto {

CameraThread::CameraThread(std::chrono::milliseconds idle_limit)
    : idle_limit_(idle_limit),
      shared_(std::make_shared<Shared>()),
      thread_([shared = shared_] { Loop(shared); }) {}

CameraThread::~CameraThread() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_all();
  // A job that timed out may still be running; give it one more time limit to end.
  const bool ended = shared_->finished.wait_for(
      lock, idle_limit_, [this] { return shared_->done == shared_->started; });
  lock.unlock();
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool CameraThread::Run(std::function<void()> job) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.timed_out.load()) return false;
  const unsigned long long ticket = ++s.started;
  s.last_progress = std::chrono::steady_clock::now();
  s.queue.push_back(std::move(job));
  s.wake.notify_all();
  while (s.done < ticket) {
    const auto deadline = s.last_progress + idle_limit_;
    if (s.finished.wait_until(lock, deadline) == std::cv_status::timeout && s.done < ticket &&
        std::chrono::steady_clock::now() >= s.last_progress + idle_limit_) {
      s.timed_out.store(true);
      return false;
    }
  }
  return true;
}

bool CameraThread::WaitIdle() {
  std::unique_lock lock(shared_->mutex);
  return shared_->finished.wait_for(lock, idle_limit_,
                                    [this] { return shared_->done == shared_->started; });
}

void CameraThread::Progress() {
  std::lock_guard lock(shared_->mutex);
  shared_->last_progress = std::chrono::steady_clock::now();
}

void CameraThread::Loop(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&s] { return s.stopping || !s.queue.empty(); });
    if (s.queue.empty()) return;  // stopping, nothing left
    std::function<void()> job = std::move(s.queue.front());
    s.queue.pop_front();
    lock.unlock();
    if (!s.timed_out.load()) job();
    job = nullptr;  // what the job owns goes now, outside the lock
    lock.lock();
    ++s.done;
    s.finished.notify_all();
  }
}

}  // namespace veltrop::gphoto
