// The camera library's 45 operations over libgphoto2, as one object per process (the exports in
// olcamapi_gphoto.cpp forward to it). gphoto/README.md has the table of what each operation does
// on a real camera.
//
// Results follow the camera library's contract: 0 (or the asked-for value) on success, a
// negative libgphoto2 result code on failure; buffers and records are the caller's, are never
// written past their documented sizes, and are left untouched by a failing call. Texts are always
// NUL-terminated.
//
// Every operation may be called from any thread; operations run one at a time (Reset() also
// cancels the one in progress first). Each libgphoto2 call runs on the camera thread under a time
// limit (camera_thread.h); when a call runs out of time, or the camera is found unplugged, that
// call fails and the next operation first opens the camera again (on USB: the camera of the same
// model and serial number, wherever it is now plugged in); while that fails, so does the operation.
#ifndef VELTROP_GPHOTO_GPHOTO_CAMERA_H_
#define VELTROP_GPHOTO_GPHOTO_CAMERA_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gphoto/setting_choices.h"
#include "platform/mutex.h"

namespace veltrop::gphoto {

class CameraThread;
struct Session;
struct WaitEnd;

// Environment: the camera that detection does not find, and the time limit.
inline constexpr char kPortVariable[] = "VELTROP_GPHOTO_PORT";        // e.g. usb:001,005
inline constexpr char kModelVariable[] = "VELTROP_GPHOTO_MODEL";      // e.g. "Nikon DSC D90"
inline constexpr char kTimeoutVariable[] = "VELTROP_GPHOTO_TIMEOUT";  // seconds without progress
inline constexpr char kSpoolVariable[] = "VELTROP_GPHOTO_SPOOL";      // folder for captures
inline constexpr char kLogVariable[] =
    "VELTROP_GPHOTO_LOG";  // set: libgphoto2's messages on stderr
inline constexpr int32_t kUsbPort = 160;

class GphotoCamera {
 public:
  // A camera that detection found: its model and port ("usb:001,005").
  struct Detected {
    std::string model, port;
  };
  // Finds the cameras plugged in now; called on the camera thread.
  using Detector = std::function<std::vector<Detected>()>;

  // `detect` replaces libgphoto2's USB detection for port code 160 (for tests).
  explicit GphotoCamera(Detector detect = {});
  ~GphotoCamera();  // closes the camera
  GphotoCamera(const GphotoCamera&) = delete;
  GphotoCamera& operator=(const GphotoCamera&) = delete;

  // Opens the camera for port code 160 (the first USB camera), 1..4 (COM1..COM4) or the camera
  // that VELTROP_GPHOTO_PORT/VELTROP_GPHOTO_MODEL name. Returns `port` once the camera is open
  // and answers, else a negative result code. A camera already open is closed first.
  int32_t SetPort(int32_t port);
  // Cancels an operation in progress on another thread (a transfer stops at its next block),
  // closes the camera and forgets the listing and the preview. Returns 0.
  int32_t Reset() EXCLUDES(cancel_mutex_);
  // Cancels an operation in progress on another thread, as Reset does, and nothing more: the
  // camera stays open, and the next operation reconnects as after any cancelled call. A wait
  // for the camera's events (WaitEvent) is only ended: it answers what it had, and the camera
  // needs no reconnection. Returns 0. Any thread.
  int32_t CancelCall() EXCLUDES(cancel_mutex_);
  // The result of the last operation that failed since the last successful one; 0 if none.
  int32_t Error() const;

  // Identity and state.
  int32_t GetId(char* text);       // 128 bytes: the model libgphoto2 knows the camera as
  int32_t GetCamType(char* text);  // 256 bytes each
  int32_t GetMaker(char* text);
  int32_t GetVersion(char* text);
  int32_t GetSerialNo(char* text);
  int32_t GetBatteryStatus();              // percent, or a negative result code
  int32_t GetMemoryInfo(int32_t* record);  // 23 words; word 18 = free space in KiB
  int32_t GetRemainingCount();

  // Pictures: the listing taken by the last GetPictureCount, numbered from 1.
  int32_t GetPictureCount();
  int32_t GetPictureInfo(int32_t index, void* record);    // 32 bytes
  int32_t GetPictureFileName(char* name, int32_t index);  // 15 bytes
  int32_t GetPictureSize(int32_t index);                  // 0: the preview
  // Exactly GetPictureSize bytes; fails, writing nothing, when the picture's size changed since
  // the caller last asked for it (a new preview in between).
  int32_t GetPictureBuffer(void* buffer, int32_t index);
  int32_t GetPictureFile(int32_t fd, int32_t index);  // streamed into the open file
  int32_t EraseAll();                                 // deletes exactly the files of the listing
  int32_t TakePic();
  int32_t TakePreview();
  // Waits up to `timeout_ms` (clamped to 0..1000) for the camera's events, taking them in as
  // GetPictureCount does; returns at once with the number of new files once the camera tells
  // of any, else 0 at the time-out; GP_ERROR_NOT_SUPPORTED for a driver without events (the
  // disk port, drivers that cannot wait), another negative result on failure.
  int32_t WaitEvent(int32_t timeout_ms);

  // Settings: codes of the program's settings tables.
  int32_t GetFlashMode();
  int32_t SetFlashMode(int32_t mode);
  int32_t GetFocus();
  int32_t SetFocus(int32_t code);
  int32_t GetLightSource();
  int32_t SetLightSource(int32_t code);
  int32_t GetResolution();
  int32_t SetResolution(int32_t code);
  int32_t GetIsoSpeedRatings();
  int32_t SetIsoSpeedRatings(int32_t code);
  int32_t GetBeepMode();
  int32_t SetBeepMode(int32_t code);
  int32_t GetAudio();
  int32_t SetAudio(int32_t code);
  int32_t GetColorMode();
  int32_t SetColorMode(int32_t code);
  int32_t GetSharpness();
  int32_t GetCompression();
  int32_t GetDigitalZoom();
  int32_t GetFocalLength(int32_t* record);        // 2 words; word 0 on the scale 65..195
  int32_t SetFocalLength(const int32_t* record);  // reads word 0

  // The settings channel over the configuration tree (generic_settings.cpp): the texts of
  // vocabulary/camera_settings.h. 0 (`text` filled) or a negative result code; a name the tree
  // lacks gives GP_ERROR_NOT_SUPPORTED, a value the widget does not take GP_ERROR_BAD_PARAMETERS.
  int32_t ListSettings(std::string* text);
  int32_t GetSettingText(const std::string& name, std::string* text);
  int32_t SetSettingText(const std::string& name, const std::string& value);

  // Operations without a libgphoto2 counterpart: GP_ERROR_NOT_SUPPORTED.
  int32_t Unsupported();

 private:
  struct Picture {
    std::string folder;  // camera folder; empty for a capture kept in the spool folder
    std::string camera_name;
    std::string name;  // as handed to the program
    int64_t size;
  };
  struct Setting {
    std::vector<const char*> widgets;  // configuration names to try, in order
    SettingsRows rows;
    // Read back as the row's position rather than its value, for a setting whose box the
    // window selects by position while its rows' values do not count from 0 (focus: "Normal",
    // value 2, is at position 1). Set always takes the row's value, as the commands give it.
    bool reads_position = false;
    Unnamed unnamed = Unnamed::kByPosition;  // how a row that names no choice is taken
  };

  // The camera found at the first connection, to be found again after it went away.
  struct Identity {
    std::string model, serial_number, port;
  };

  // Runs `job` on the camera thread when the camera is open (opening it again first when the
  // last call lost it), retrying busy answers for a moment; records the result.
  int32_t Call(const std::function<int(Session&)>& job) REQUIRES(mutex_);
  int32_t Remember(int32_t result) REQUIRES(mutex_);
  // Opens port_ on a new camera thread: the camera of identity_ when `again`.
  int32_t OpenLocked(bool again) REQUIRES(mutex_);
  // Closes the camera; `forget` also drops the listing and the preview.
  void CloseLocked(bool forget) REQUIRES(mutex_);
  void SetThread(std::unique_ptr<CameraThread> thread) REQUIRES(mutex_);
  int32_t GetText(const std::vector<const char*>& widgets, char* text, size_t size);
  int32_t GetSetting(const Setting& setting);
  int32_t SetSetting(const Setting& setting, int32_t code);
  int32_t Transfer(int32_t index, int fd, std::vector<char>* bytes) REQUIRES(mutex_);
  const Picture* Listed(int32_t index) const REQUIRES(mutex_);
  std::string SpoolFolder() const;

  const Detector detect_;
  std::chrono::milliseconds idle_limit_{30000};
  std::string limit_problem_;      // why VELTROP_GPHOTO_TIMEOUT was refused; empty when valid
  mutable platform::Mutex mutex_;  // one operation at a time; guards every member below
  std::unique_ptr<CameraThread> thread_ GUARDED_BY(mutex_);
  std::shared_ptr<Session> session_ GUARDED_BY(mutex_);
  int32_t port_ GUARDED_BY(mutex_) = 0;  // the code of the last SetPort
  Identity identity_ GUARDED_BY(mutex_);
  bool gone_ GUARDED_BY(mutex_) = false;  // lost: opened again before the next call
  int32_t last_error_ GUARDED_BY(mutex_) = 0;
  std::vector<Picture> listing_ GUARDED_BY(mutex_);
  bool listed_ GUARDED_BY(mutex_) = false;
  std::vector<char> preview_ GUARDED_BY(mutex_);
  // The last GetPictureSize: index, size.
  std::optional<std::pair<int32_t, int32_t>> size_asked_ GUARDED_BY(mutex_);

  // Lets Reset() cancel the call in progress without waiting for mutex_ first. Taken after
  // mutex_ where both are held.
  platform::Mutex cancel_mutex_;                                // guards running_
  CameraThread* running_ GUARDED_BY(cancel_mutex_) = nullptr;   // thread_, while it exists
  std::shared_ptr<WaitEnd> waiting_ GUARDED_BY(cancel_mutex_);  // the wait for events under way
  bool end_next_wait_ GUARDED_BY(cancel_mutex_) = false;  // CancelCall came with no wait under way
};

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_GPHOTO_CAMERA_H_
