// CCamera: the program's only view of the camera, a face that owns the camera's parts and hands
// them out. Each part is its own header, which says what it does and from which thread:
//
//   library()     CameraLibrary       the binding: loading, the exports, the one-call lock
//   cache()       StateCache          what the window and the status line read (State())
//   calls()       CameraCalls         the library's operations with their cache and status rules
//   interpreter() CommandInterpreter  text command -> calls -> listeners told
//   downloader()  Downloader          "FLUSH", and the saving of one picture for tethering
//   queue()       CameraQueue         commands, follow-up jobs, the worker's start/stop/work
//   scheduler()   CameraScheduler     the camera worker's next turn: jobs, commands, idle tasks
//   tethering()   Tethering           the idle task of --tether (off by default)
//   time_lapse()  TimeLapse           the idle task of "INTERVAL"
//   bracket()     Bracket             the idle task of "BRACKET"
//   listeners()   CameraListeners     those told of commands, download steps, tethered pictures
//   settings()    CameraSettings      the camera's own settings by name: list, read, SET, STEP
//   preview()     PreviewSlot         where preview bytes go
//
// The parts know each other only through these public interfaces. The face also keeps the few
// calls most callers need as one-line forwards.
//
// Threads: Connect runs on the window thread at start-up, RefreshAll on the camera worker (the
// window's first read, a follow-up job before any command); Execute runs on the camera worker
// only. The window never reads the preview itself: "TAKEP" reads picture 0 on the camera worker
// right after the preview (as does a live-view frame) and hands its bytes to the preview sink,
// which queues them to the window; so the window never waits for the library.
#ifndef VELTROP_CAMERA_CAMERA_H_
#define VELTROP_CAMERA_CAMERA_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "camera/bracket.h"
#include "camera/camera_calls.h"
#include "camera/camera_listeners.h"
#include "camera/camera_observer.h"
#include "camera/camera_queue.h"
#include "camera/camera_settings.h"
#include "camera/camera_state.h"
#include "camera/downloader.h"
#include "camera/interpreter.h"
#include "camera/library_binding.h"
#include "camera/preview_slot.h"
#include "camera/scheduler.h"
#include "camera/state_cache.h"
#include "camera/tethering.h"
#include "camera/time_lapse.h"

namespace veltrop {

class CCamera {
 public:
  static constexpr std::string_view kLibraryName = CameraLibrary::kLibraryName;
  static constexpr int32_t kUsbPort = CameraCalls::kUsbPort;
  static constexpr int64_t kMaxPreviewBytes = CameraCalls::kMaxPreviewBytes;
  using PreviewSink = PreviewSlot::PreviewSink;

  // Binds the library `module_name` (CameraLibrary; the name is for tests: an absent, partial or
  // unpaced library; the program uses the default) and builds the parts on it, with the cache's
  // construction values. `clock` is the scheduler's and tethering's time (tests hand their own).
  explicit CCamera(std::string_view module_name = kLibraryName, ClockFn clock = SteadyNow);
  // The parts go in reverse order; the library last (reset, then unloaded, when it was bound).
  ~CCamera() = default;
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  CameraLibrary& library() { return library_; }
  StateCache& cache() { return cache_; }
  const StateCache& cache() const { return cache_; }
  CameraCalls& calls() { return calls_; }
  const CameraCalls& calls() const { return calls_; }
  CommandInterpreter& interpreter() { return interpreter_; }
  const CommandInterpreter& interpreter() const { return interpreter_; }
  Downloader& downloader() { return downloader_; }
  CameraQueue& queue() { return queue_; }
  CameraScheduler& scheduler() { return scheduler_; }
  Tethering& tethering() { return tethering_; }
  TimeLapse& time_lapse() { return time_lapse_; }
  Bracket& bracket() { return bracket_; }
  CameraListeners& listeners() { return listeners_; }
  PreviewSlot& preview() { return preview_; }
  CameraSettings& settings() { return settings_; }

  // --- Forwards to the parts ---
  bool IsBound() const { return library_.IsBound(); }
  CameraState State() const { return cache_.State(); }
  int32_t Connect(int32_t port) { return calls_.Connect(port); }
  int32_t RefreshAll() { return calls_.RefreshAll(); }
  void Enqueue(std::string command) { queue_.Enqueue(std::move(command)); }
  void SetPreviewSink(PreviewSink sink) { preview_.Set(std::move(sink)); }
  void SignalStart() { queue_.SignalStart(); }
  void SignalStop() { queue_.SignalStop(); }
  void CancelLibraryCall() const { library_.CancelCall(); }
  void SetDownloadDirectory(std::string directory) {
    downloader_.SetDownloadDirectory(std::move(directory));
  }
  void Execute(std::string command) { interpreter_.Execute(std::move(command)); }
  // On: a command queued during a download runs between two of its pictures (a download queued
  // meanwhile still waits for the end), with its follow-up jobs. Off (the default): every
  // command waits for the download's end. Call before the camera worker starts.
  void SetCommandsBetweenPictures(bool on);

 private:
  // In the order they are built: each part is built on those before it.
  CameraLibrary library_;
  StateCache cache_;
  PreviewSlot preview_;
  CameraListeners listeners_;
  CameraQueue queue_;
  CameraCalls calls_{library_, cache_, preview_};
  CameraSettings settings_{library_};
  Downloader downloader_{calls_, cache_, library_, queue_, listeners_};
  CommandInterpreter interpreter_{calls_, cache_, downloader_, listeners_, &settings_};
  CameraScheduler scheduler_;
  Tethering tethering_;
  TimeLapse time_lapse_;
  Bracket bracket_{calls_, settings_, listeners_};
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_H_
