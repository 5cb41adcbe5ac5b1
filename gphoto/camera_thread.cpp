#include "gphoto/camera_thread.h"

#include <csignal>
#include <ctime>
#include <mutex>
#include <utility>

namespace veltrop::gphoto {

namespace {

using Clock = std::chrono::steady_clock;

// The signal that interrupts the camera thread's system calls. Its handler does nothing; what
// matters is that it is installed without SA_RESTART, so that a blocking call returns EINTR.
int InterruptSignal() { return SIGRTMIN + 7; }
void Ignore(int) {}

// The CPU time `thread` has used; -1 when it cannot be read.
std::chrono::nanoseconds CpuTime(pthread_t thread) {
  clockid_t clock{};
  timespec ts{};
  if (::pthread_getcpuclockid(thread, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) {
    return std::chrono::nanoseconds(-1);
  }
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Installs the handler once, unless the signal already has one of someone else's; true when
// interrupting is possible (without it the signal's default action would end the process).
bool InterruptInstalled() {
  static const bool installed = [] {
    struct sigaction current {};
    if (::sigaction(InterruptSignal(), nullptr, &current) != 0) return false;
    if (current.sa_handler != SIG_DFL && current.sa_handler != Ignore) return false;
    struct sigaction action {};
    action.sa_handler = Ignore;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    return ::sigaction(InterruptSignal(), &action, nullptr) == 0;
  }();
  return installed;
}

}  // namespace

CameraThread::CameraThread(std::chrono::milliseconds idle_limit)
    : idle_limit_(idle_limit),
      grace_(std::min<std::chrono::milliseconds>(idle_limit / 4, std::chrono::seconds(1))),
      shared_(std::make_shared<Shared>()),
      thread_([shared = shared_] { Loop(shared); }) {
  InterruptInstalled();
  platform::MutexLock lock(shared_->mutex);
  shared_->native = thread_.native_handle();
}

CameraThread::~CameraThread() {
  Shared& s = *shared_;
  bool idle = false;
  {
    platform::MutexLock lock(s.mutex);
    s.stopping = true;
    s.wake.NotifyAll();
    // Jobs queued but not begun are not run; one already cancelled is not waited for again.
    idle = s.done == s.started || s.queue.size() == s.started - s.done;
    s.cancelled.store(true);
  }
  if (idle) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void CameraThread::Interrupt(Shared& s) {
  // Only while a job runs: the thread is alive then.
  if (s.done != s.started && InterruptInstalled()) ::pthread_kill(s.native, InterruptSignal());
}

bool CameraThread::Run(std::function<void()> job) {
  Shared& s = *shared_;
  platform::MutexLock lock(s.mutex);
  if (s.done != s.started || s.stopping) return false;  // a cancelled job still runs
  const unsigned long long ticket = ++s.started;
  s.cancelled.store(false);
  s.last_progress = Clock::now();
  s.cpu_at_progress = CpuTime(s.native);
  s.queue.push_back(std::move(job));
  s.wake.NotifyAll();
  bool out_of_time = false;
  while (s.done < ticket) {
    const auto now = Clock::now();
    const auto give_up = s.last_progress + idle_limit_;
    if (now >= give_up) {
      s.cancelled.store(true);
      return false;
    }
    if (!out_of_time && now >= give_up - grace_ && !s.cancelled.load() && Working(s)) continue;
    if (!out_of_time && now >= give_up - grace_) out_of_time = true;
    if (!out_of_time && !s.cancelled.load()) {
      s.finished.WaitUntil(s.mutex, give_up - grace_);
      continue;
    }
    // Cancelled (by the time, or by Cancel()): interrupt until the job ends.
    s.cancelled.store(true);
    Interrupt(s);
    s.finished.WaitUntil(s.mutex, std::min(give_up, now + std::chrono::milliseconds(20)));
  }
  return !out_of_time;
}

bool CameraThread::Working(Shared& s) {
  const std::chrono::nanoseconds cpu = CpuTime(s.native);
  const auto now = Clock::now();
  if (cpu.count() < 0 || s.cpu_at_progress.count() < 0 ||
      (cpu - s.cpu_at_progress) * 4 < now - s.last_progress) {
    return false;
  }
  s.last_progress = now;
  s.cpu_at_progress = cpu;
  return true;
}

void CameraThread::Cancel() {
  Shared& s = *shared_;
  platform::MutexLock lock(s.mutex);
  if (s.done == s.started) return;
  s.cancelled.store(true);
  Interrupt(s);
  s.finished.NotifyAll();  // a waiting Run() takes over interrupting
}

bool CameraThread::Busy() {
  platform::MutexLock lock(shared_->mutex);
  return shared_->done != shared_->started;
}

void CameraThread::Progress() {
  platform::MutexLock lock(shared_->mutex);
  shared_->last_progress = Clock::now();
  shared_->cpu_at_progress = CpuTime(shared_->native);
}

void CameraThread::Loop(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  platform::MutexLock lock(s.mutex);
  for (;;) {
    while (!s.stopping && s.queue.empty()) s.wake.Wait(s.mutex);
    if (s.stopping) return;  // what is still queued is not run
    std::function<void()> job = std::move(s.queue.front());
    s.queue.pop_front();
    lock.Unlock();
    job();
    job = nullptr;  // what the job owns goes now, outside the lock
    lock.Lock();
    ++s.done;
    s.finished.NotifyAll();
  }
}

}  // namespace veltrop::gphoto
