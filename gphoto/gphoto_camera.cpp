// GphotoCamera's shared part: the camera thread, the open Session, and how every operation's
// call reaches the camera and records its result. The operations live beside it by job:
// connection.cpp, listing.cpp, transfer.cpp, capture.cpp and settings.cpp.
#include "gphoto/gphoto_camera.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "gphoto/camera_thread.h"
#include "gphoto/session.h"

namespace veltrop::gphoto {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

void CopyText(const std::string& text, char* buffer, size_t size) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

std::optional<std::chrono::milliseconds> ParseTimeLimit(const std::string& text) {
  if (text.empty()) return std::chrono::seconds(30);
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.1 ||
      seconds > 3600) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

namespace {

// How long busy answers are retried, and how often.
constexpr auto kBusyRetryTime = std::chrono::seconds(3);
constexpr auto kBusyRetryPause = std::chrono::milliseconds(100);

// The session whose job watches libgphoto2's log on this thread (which names no camera).
thread_local Session* g_watching = nullptr;

// libgphoto2's error log: the PTP driver says there when the camera answered busy, also where it
// turns that into another result (a setting it could not read is a missing one).
void ErrorLog(GPLogLevel, const char*, const char* text, void*) {
  if (g_watching != nullptr && std::strstr(text, "(0x2019)") != nullptr) {
    g_watching->busy_seen = true;
  }
}

// libgphoto2's port library keeps the table of log functions after the last is removed, so it
// stays loaded once one was added (else the table would be lost with it).
void KeepPortLibraryLoaded() {
  static const bool kept = [] {
    Dl_info port_library{};
    if (::dladdr(reinterpret_cast<void*>(&gp_log_add_func), &port_library) != 0 &&
        port_library.dli_fname != nullptr) {
      ::dlopen(port_library.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    }
    return true;
  }();
  (void)kept;
}

// Runs the job again while the camera answers busy (many bodies do for a moment after a shot,
// while they write the card), for a short time and never past a cancellation.
int RetryingBusy(const std::function<int(Session&)>& job, Session& s) {
  const auto give_up = std::chrono::steady_clock::now() + kBusyRetryTime;
  for (;;) {
    s.busy_seen = false;
    const int r = job(s);
    const bool busy = r == GP_ERROR_CAMERA_BUSY || (r < GP_OK && s.busy_seen);
    if (!busy || s.thread->Cancelled() ||
        std::chrono::steady_clock::now() + kBusyRetryPause >= give_up) {
      return r;
    }
    std::this_thread::sleep_for(kBusyRetryPause);
    s.thread->Progress();  // a busy answer is an answer
  }
}

}  // namespace

BusyLogWatch::BusyLogWatch(Session& s) {
  if (g_watching != nullptr) return;  // an outer watch already listens
  KeepPortLibraryLoaded();
  id_ = gp_log_add_func(GP_LOG_ERROR, ErrorLog, nullptr);
  if (id_ >= 0) g_watching = &s;
}

BusyLogWatch::~BusyLogWatch() {
  if (id_ < 0) return;
  g_watching = nullptr;
  gp_log_remove_func(id_);
}

GphotoCamera::GphotoCamera(Detector detect) : detect_(std::move(detect)) {
  const std::string text = Env(kTimeoutVariable);
  if (const auto limit = ParseTimeLimit(text)) {
    idle_limit_ = *limit;
  } else {
    limit_problem_ = std::string(kTimeoutVariable) + "=" + text +
                     " is not a number of seconds from 0.1 to 3600; the camera is not opened";
  }
}

GphotoCamera::~GphotoCamera() {
  platform::MutexLock lock(mutex_);
  // Unloading the library with a camera open runs this inside dlclose, under the loader's lock:
  // closing the camera unloads libgphoto2's driver for it, which on the camera thread would wait
  // for that lock for ever. With the camera thread idle the camera is closed here instead, on
  // the thread that holds the lock.
  if (thread_ != nullptr && session_ != nullptr && !thread_->Busy()) session_.reset();
  CloseLocked(true);
}

void GphotoCamera::SetThread(std::unique_ptr<CameraThread> thread) {
  thread_ = std::move(thread);
  platform::MutexLock lock(cancel_mutex_);
  running_ = thread_.get();
}

void GphotoCamera::CloseLocked(bool forget) {
  if (forget) {
    listing_.clear();
    listed_ = false;
    preview_.clear();
  }
  if (thread_ == nullptr) return;
  // Closed on the camera thread, under the time limit like every other call; a camera thread
  // still inside a call that ran out of time is not waited for again.
  if (session_ != nullptr && !thread_->Busy()) {
    thread_->Run([session = std::move(session_)]() mutable { session.reset(); });
  }
  if (thread_->Busy()) {
    // A call is stuck inside libgphoto2: leave that thread, its camera and this library in
    // place rather than pull the code out from under it.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&Env), &self) != 0 && self.dli_fname) {
      ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    }
    (void)thread_.release();
    if (session_ != nullptr) new std::shared_ptr<Session>(std::move(session_));
  }
  SetThread(nullptr);  // joins the thread: no job runs any more
  session_.reset();
}

int32_t GphotoCamera::Remember(int32_t result) {
  last_error_ = result < 0 ? result : 0;
  return result;
}

int32_t GphotoCamera::Error() const {
  platform::MutexLock lock(mutex_);
  return last_error_;
}

int32_t GphotoCamera::Call(const std::function<int(Session&)>& job) {
  if (gone_) {
    // The cancelled call must have left libgphoto2 before the camera is opened again.
    if (thread_ != nullptr && thread_->Busy()) return Remember(GP_ERROR_IO);
    CloseLocked(false);
    const int32_t r = OpenLocked(true);
    if (r < 0) return Remember(r);
  }
  if (session_ == nullptr) return Remember(kNotConnected);
  struct Outcome {
    int result = GP_ERROR;
    bool lost = false;
  };
  auto outcome = std::make_shared<Outcome>();
  const bool in_time = thread_->Run([session = session_, job, outcome] {
    outcome->result = RetryingBusy(job, *session);
    // libgphoto2 gave up waiting for an answer: the late answer would be taken as the next
    // request's, so the next call opens a new connection.
    if (session->thread->Cancelled()) return;  // not asked now: the call is given up
    if (outcome->result == GP_ERROR_TIMEOUT || session->open_again) {
      outcome->lost = true;
    } else if (IsIoError(outcome->result) || outcome->result == GP_ERROR) {
      // Unplugged, or only a file that failed? (A PTP/IP connection broken in the middle of a
      // transfer fails it with a general error.)
      outcome->lost = !StillThere(*session);
    }
  });
  if (in_time && outcome->result < GP_OK && thread_->Cancelled()) {
    // Cancelled by Reset() on another thread, perhaps in the middle of a request.
    gone_ = true;
    return Remember(GP_ERROR_CANCEL);
  }
  if (!in_time || outcome->lost) {
    gone_ = true;
    // A general error that left the camera unreachable is told as the port error it is.
    if (!in_time) return Remember(GP_ERROR_TIMEOUT);
    return Remember(outcome->result == GP_ERROR ? GP_ERROR_IO : outcome->result);
  }
  return Remember(outcome->result);
}

int32_t GphotoCamera::Unsupported() {
  platform::MutexLock lock(mutex_);
  return Remember(GP_ERROR_NOT_SUPPORTED);
}

}  // namespace veltrop::gphoto
