// GphotoCamera's shared part: the camera thread, the open Session, and how every operation's
// call reaches the camera and records its result. The operations live beside it by job:
// connection.cpp, listing.cpp, transfer.cpp, capture.cpp and settings.cpp.
#include "gphoto/gphoto_camera.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

namespace {

std::chrono::milliseconds IdleLimit() {
  const std::string text = Env(kTimeoutVariable);
  char* end = nullptr;
  const double seconds = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || !(seconds >= 0.1) || seconds > 3600) {
    return std::chrono::seconds(30);
  }
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace

GphotoCamera::GphotoCamera() : idle_limit_(IdleLimit()) {}

GphotoCamera::~GphotoCamera() {
  platform::MutexLock lock(mutex_);
  // Unloading the library with a camera open runs this inside dlclose, under the loader's lock:
  // closing the camera unloads libgphoto2's driver for it, which on the camera thread would wait
  // for that lock for ever. With the camera thread idle the camera is closed here instead, on
  // the thread that holds the lock.
  if (thread_ != nullptr && session_ != nullptr && !thread_->TimedOut() && thread_->WaitIdle()) {
    session_.reset();
  }
  CloseLocked();
}

void GphotoCamera::CloseLocked() {
  listing_.clear();
  listed_ = false;
  preview_.clear();
  if (thread_ == nullptr) return;
  // Closed on the camera thread, under the time limit like every other call.
  if (session_ != nullptr && !thread_->TimedOut()) {
    thread_->Run([session = std::move(session_)]() mutable { session.reset(); });
  }
  if (thread_->TimedOut() && !thread_->WaitIdle()) {
    // A call is still stuck inside libgphoto2: leave that thread, its camera and this library
    // in place rather than pull the code out from under it.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&Env), &self) != 0 && self.dli_fname) {
      ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    }
    (void)thread_.release();
    new std::shared_ptr<Session>(std::move(session_));
    return;
  }
  thread_.reset();   // waits for the thread: no job runs any more
  session_.reset();  // a camera that ran out of time: closed here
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
  if (gone_) return Remember(GP_ERROR_IO);
  if (session_ == nullptr) return Remember(kNotConnected);
  struct Outcome {
    int result = GP_ERROR;
    bool gone = false;
  };
  auto outcome = std::make_shared<Outcome>();
  const bool in_time = thread_->Run([session = session_, job, outcome] {
    outcome->result = job(*session);
    if (IsIoError(outcome->result)) {
      // Unplugged, or only a file that could not be read? The camera's answer tells.
      auto summary = std::make_unique<CameraText>();
      outcome->gone =
          IsIoError(gp_camera_get_summary(session->camera, summary.get(), session->context));
    }
  });
  if (!in_time || outcome->gone) {
    gone_ = true;
    return Remember(in_time ? GP_ERROR_IO : GP_ERROR_TIMEOUT);
  }
  return Remember(outcome->result);
}

int32_t GphotoCamera::Unsupported() {
  platform::MutexLock lock(mutex_);
  return Remember(GP_ERROR_NOT_SUPPORTED);
}

}  // namespace veltrop::gphoto
