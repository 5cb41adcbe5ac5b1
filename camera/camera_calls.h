// CameraCalls: the library's operations as the program calls them. Each wrapper makes its call
// through the binding and updates the state cache and the status word by its own rule; its
// return value is that rule's too.
//
// A call through an export that the library lacks (or while it is not bound) gives -1 and leaves
// every buffer and record untouched; the wrapper then applies its usual rule to that -1.
//
// Threads: Connect runs on the window thread at start-up, RefreshAll on the camera worker (the
// window's first read, a follow-up job before any command) like the rest (a test may call any
// while no worker runs). Each wrapper is one library call (GetAudio: two, ReadPicture: two under
// one hold of the library lock), so the preview never waits for a whole command.
#ifndef VELTROP_CAMERA_CAMERA_CALLS_H_
#define VELTROP_CAMERA_CAMERA_CALLS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "camera/camera_state.h"
#include "camera/library_binding.h"
#include "camera/operations.h"
#include "camera/preview_slot.h"
#include "camera/state_cache.h"

namespace veltrop {

class CameraCalls {
 public:
  static constexpr int32_t kUsbPort = 160;
  static constexpr size_t kIdBufferSize = camera_api::kIdBufferSize;
  static constexpr size_t kTextBufferSize = camera_api::kTextBufferSize;
  static constexpr size_t kColorBalanceSize = camera_api::kColorBalanceSize;
  static constexpr size_t kMemoryInfoWords = camera_api::kMemoryInfoWords;
  static constexpr size_t kMemoryLeftWord = camera_api::kMemoryLeftWord;
  static constexpr size_t kPictureInfoSize = camera_api::kPictureInfoSize;
  static constexpr size_t kFileNameSize = camera_api::kFileNameSize;
  // The largest preview read from the camera; a size beyond it is taken for a broken answer.
  static constexpr int64_t kMaxPreviewBytes = int64_t{64} << 20;

  // All three must outlive the calls.
  CameraCalls(CameraLibrary& library, StateCache& cache, PreviewSlot& preview);
  CameraCalls(const CameraCalls&) = delete;
  CameraCalls& operator=(const CameraCalls&) = delete;

  // --- Start-up and refresh ---
  // Asks the library for `port` (0 means USB, 160). The answer becomes camera_port. An answer
  // equal to the request sets connected and returns 0; any other answer clears connected and
  // sets the status; an answer of 0 then returns 0, anything else returns the answer.
  int32_t Connect(int32_t port);
  // Reads the whole state in a fixed order of 25 library calls; every result is ignored. 0.
  int32_t RefreshAll();

  // --- One library call each (GetAudio: two) ---
  int32_t Error();
  int32_t GetAudio();
  int32_t GetBatteryStatus();
  int32_t GetBeepMode();
  std::string GetCamType();
  int32_t GetCgain();
  int32_t GetColorBal();
  int32_t GetColorMode();
  int32_t GetCompression();
  int32_t GetDatablockSize();
  int32_t GetDigitalZoom();
  int32_t GetFlashMode();
  // Reads into the cache's focal-length record.
  int32_t GetFocalLength();
  int32_t GetFocus();
  int32_t GetId();
  int32_t GetIsoSpeedRatings();
  int32_t GetLightSource();
  int32_t GetMaker();
  int32_t GetMemoryInfo();
  // `buffer` holds exactly GetPictureSize(index) bytes.
  int32_t GetPictureBuffer(int32_t index, void* buffer);
  int32_t GetPictureCount();
  // The library writes the picture into the open file `fd`.
  int32_t GetPictureFile(int32_t index, int fd);
  // `name_buffer` holds kFileNameSize bytes.
  int32_t GetPictureFileName(int32_t index, char* name_buffer);
  // `record` holds kPictureInfoSize bytes.
  int32_t GetPictureInfo(int32_t index, void* record);
  int32_t GetPictureSize(int32_t index);
  // GetPictureSize(index), then GetPictureBuffer(index, ...) into `buffer_for(size)`, with no
  // other library call in between: a picture replaced meanwhile (a preview taken by another
  // thread) can then never be longer than the buffer. `buffer_for` gives a buffer of `size` bytes,
  // or nullptr to read no bytes. Returns the size when the bytes were read, else 0.
  int32_t ReadPicture(int32_t index, const std::function<void*(int32_t size)>& buffer_for);
  int32_t GetRemainingCount();
  int32_t GetResolution();
  std::string GetSerialNo();
  int32_t GetSharpness();
  int32_t GetSpecialFunction();
  int32_t GetVersion();
  int32_t EraseAll();
  int32_t SetAudio(int32_t code);
  int32_t SetBeepMode(int32_t code);
  int32_t SetColorMode(int32_t code);
  // Hands (code AND 3) to the library, then caches the read-back flash code AND 3.
  int32_t SetFlashMode(int32_t code);
  // On acceptance both words of `record` are copied into the cache's focal-length record.
  int32_t SetFocalLength(FocalLengthRecord* record);
  int32_t SetFocus(int32_t code);
  int32_t SetIsoSpeedRatings(int32_t code);
  int32_t SetLightSource(int32_t code);
  int32_t SetResolution(int32_t code);
  int32_t TakePreview();
  // "TAKEP"'s second half: picture 0 read in one go and handed to the preview sink, if any.
  // Returns the number of bytes handed on (0: none, or no sink).
  int32_t DeliverPreview();
  // A live-view frame (camera worker only; not a command: no colour balance read, no listener):
  // TakePreview, then, when it succeeded, picture 0 read and handed to the preview sink. Returns
  // TakePreview's answer when it failed, kNoPreviewPicture when picture 0 gave no bytes (or there
  // is no sink), otherwise 0.
  static constexpr int32_t kNoPreviewPicture = 1;
  int32_t TakeLivePreview();
  // Takes a picture, counts it (saturating at the 32-bit limits) whatever the camera answered,
  // and reads both counts back while they sum to 100 or less or when the picture count reaches
  // a multiple of 10. Returns the status (which the count reads overwrite).
  int32_t TakePic();
  // What the last TakePic's capture answered, and the first failed count read after it (0 when
  // both counts were read, or none was). Camera worker only.
  struct TakeOutcome {
    int32_t capture = 0;
    int32_t counts = 0;
  };
  const TakeOutcome& LastTake() const { return last_take_; }
  // How many times TakePic has been called (tethering looks at once after a new one). Camera
  // worker only.
  int64_t TakeCount() const { return take_count_; }
  // Whether the library can wait for the camera's events (it exports Veltrop_wait_event).
  bool CanWaitForEvents() const { return library_.CanWaitForEvents(); }
  // Waits up to `timeout_ms` for the camera to announce new files (Veltrop_wait_event): how
  // many it announced, 0 for none, negative on failure (-1 without the export). Neither the
  // cache nor the status changes. Camera worker only.
  int32_t WaitForEvents(int32_t timeout_ms) { return library_.WaitForEvents(timeout_ms); }
  // Ends a WaitForEvents in progress on the camera worker at once (Veltrop_cancel_call, which
  // ends only a wait when one is under way). Any thread, and only while that wait is the call in
  // progress: anything else would be cancelled.
  void EndWait() const { library_.CancelCall(); }

 private:
  using Number = StateCache::Number;
  using Text = StateCache::Text;

  // The rule several settings share when read: number := r; status := r when negative (a
  // failure), else 0; returns r.
  template <typename Operation>
  int32_t ReadSetting(Number number);
  // ... and when written: number := code when the camera accepted it (r = 0); status := r;
  // returns r.
  template <typename Operation>
  int32_t WriteSetting(int32_t code, Number number);
  // Reads a text through a `size`-byte buffer that starts with the text's current contents.
  template <typename Operation>
  int32_t GetText(Text text, size_t size);

  CameraLibrary& library_;
  StateCache& cache_;
  PreviewSlot& preview_;
  TakeOutcome last_take_;   // camera worker only
  int64_t take_count_ = 0;  // camera worker only
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_CALLS_H_
