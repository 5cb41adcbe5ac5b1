// What the files of GphotoCamera share: the open camera (Session), which only jobs on the camera
// thread touch, and the helpers more than one job uses. Internal to the camera library.
#ifndef VELTROP_GPHOTO_SESSION_H_
#define VELTROP_GPHOTO_SESSION_H_

#include <gphoto2/gphoto2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gphoto/camera_thread.h"
#include "platform/mutex.h"

namespace veltrop::gphoto {

// The open camera. Touched only by jobs on the camera thread (and by its destructor, which runs
// wherever the last job or owner lets go of it).
struct Session {
  Camera* camera = nullptr;
  GPContext* context = nullptr;
  CameraThread* thread = nullptr;
  std::string model;
  bool capture_into_memory = false;  // the camera keeps captures in its memory, not on a card
  bool log = false;                  // libgphoto2's messages go to standard error
  bool busy_seen = false;  // libgphoto2 told of a busy answer in this job (its error callback, or
                           // its log within a BusyLogWatch)
  // The driver's picture of the card is wrong (a capture whose picture it lost track of): the
  // next operation opens the camera again, so that it reads the card afresh.
  bool open_again = false;
  bool camera_answered = false;  // libgphoto2 told of a PTP answer since the camera opened

  ~Session();  // closes the camera (connection.cpp)
};

// Listens to libgphoto2's error log for busy answers (setting Session::busy_seen) while it
// lives, for a short call whose result hides them (a setting the PTP driver could not read is a
// missing one). Only around such calls: with any log function registered libgphoto2 formats
// every packet, each data phase as a hex dump, before it filters by level, which costs a
// transfer most of its time. Busy answers elsewhere show in the result (GP_ERROR_CAMERA_BUSY).
// Camera thread only; nested watches add nothing.
class BusyLogWatch {
 public:
  explicit BusyLogWatch(Session& s);
  ~BusyLogWatch();
  BusyLogWatch(const BusyLogWatch&) = delete;
  BusyLogWatch& operator=(const BusyLogWatch&) = delete;

 private:
  int id_ = -1;
};

// How a wait for the camera's events is ended early from another thread (CancelCall while it
// waits): the wait sleeps on it between its looks.
struct WaitEnd {
  platform::Mutex mutex;
  platform::CondVar ended_signal;
  bool ended GUARDED_BY(mutex) = false;

  void End() EXCLUDES(mutex) {
    platform::MutexLock lock(mutex);
    ended = true;
    ended_signal.NotifyAll();
  }
  // Sleeps until `deadline` or the end; true when ended.
  bool SleepUntil(std::chrono::steady_clock::time_point deadline) EXCLUDES(mutex) {
    platform::MutexLock lock(mutex);
    while (!ended && ended_signal.WaitUntil(mutex, deadline)) {
    }
    return ended;
  }
};

// An operation before the first successful SetPort, or after a failed one.
inline constexpr int32_t kNotConnected = GP_ERROR;

// Errors of the port layer that may mean the camera went away (unplugged, switched off).
inline bool IsIoError(int r) { return r == GP_ERROR_IO || (r <= GP_ERROR_TIMEOUT && r >= -99); }

// The camera is still there: a cheap question that reaches it (its storage information), false
// when it fails for another reason than not being supported or busy. Camera thread only.
bool StillThere(Session& s);

// VELTROP_GPHOTO_TIMEOUT's text as a time limit (empty: 30 s); nullopt unless a number of
// seconds from 0.1 to 3600.
std::optional<std::chrono::milliseconds> ParseTimeLimit(const std::string& text);

// The environment variable's value; empty when unset.
std::string Env(const char* name);
// The device file behind a port path ("usb:001,005" is /dev/bus/usb/001/005, "serial:/dev/x"
// is /dev/x); empty if none.
std::string DeviceFile(const std::string& path);
// Copies `text` into `buffer` of `size` bytes, cut to fit, always NUL-terminated.
void CopyText(const std::string& text, char* buffer, size_t size);

// Where a picture's bytes go: a file descriptor of our own, or memory, block by block.
struct Sink {
  CameraThread* thread;
  int fd = -1;
  std::vector<char>* bytes = nullptr;
  uint64_t limit = 0;  // more bytes than listed are refused
  uint64_t written = 0;
  int write_error = 0;  // errno of a write into fd that failed (ENOSPC: the disk is full)
};
// Fetches the camera's file into the sink; a libgphoto2 result. Camera thread only.
int FetchFile(Session& s, const std::string& folder, const std::string& name, Sink& sink);

// A configuration widget, read into plain values.
struct WidgetValue {
  CameraWidgetType type = GP_WIDGET_TEXT;
  std::string text;                              // text, radio and menu
  std::vector<std::string> choices;              // radio and menu
  float value = 0, low = 0, high = 0, step = 0;  // range and toggle
  bool read_only = false;
};
// Reads the first of `names` that the camera has; `out` is untouched on failure.
int Read(Session& s, const std::vector<const char*>& names, WidgetValue* out);
// Changes the first of `names` that the camera has; `change` sets the widget's new value.
int Write(Session& s, const std::vector<const char*>& names,
          const std::function<int(CameraWidget*, const WidgetValue&)>& change);
// The index of the widget's current choice among its choices; nullopt when it has none.
std::optional<int> ChoiceIndex(const WidgetValue& v);
// Selects choice `choice` (a valid index into v.choices) of a radio, menu or toggle widget.
int SetChoice(CameraWidget* widget, const WidgetValue& v, int choice);

// Lets the camera's driver take in what the camera reported since the last look (a picture
// taken with the camera's own button, a changed property), so that the next listing and the
// next reading hold it; a file it announces on a camera that keeps captures in its memory only
// is saved into the spool folder `spool`. Drivers without events answer at once. Camera thread
// only.
void TakeInEvents(Session& s, const std::string& spool);
// Copies the camera's file into the spool folder (spool.h), synced, and then deletes the
// camera's copy: that deletion's result (a refused one leaves both copies), or a failure with
// nothing kept in the spool. Camera thread only.
int SaveCapture(Session& s, const std::string& spool, const std::string& folder,
                const std::string& name);

// The captures the library saved into the spool folder and that are still there, by name in byte
// order, with their sizes. Empty when the folder is missing or refused (spool.h).
std::vector<std::pair<std::string, int64_t>> SpooledFiles(const std::string& folder);

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_SESSION_H_
