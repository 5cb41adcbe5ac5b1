// CCamera: the program's only view of the camera.
//
// It binds the camera library ("Olcamapi.dll", on Linux libolcamapi.so) when it is built, keeps
// a cache of the camera's settings and counters with a status word holding the last result
// code, wraps each library operation with its own rule for cache, status and return value,
// interprets command strings and downloads the pictures. It also owns the camera queue through
// which the forwarder hands commands to the camera worker, and that worker's start, stop and work
// signals.
//
// Threads: Connect runs on the window thread at start-up, RefreshAll on the window thread before
// any command is queued; Execute (and with it DownloadAll, Tokenize and the token words) runs on
// the camera worker only. The window never reads the preview itself: "TAKEP" reads picture 0 on
// the camera worker right after the preview (as does a live-view frame, TakeLivePreview) and hands
// its bytes to the preview sink, which queues them to the window; so the window never waits for
// the library. Calls into the library are serialised one call at a time (never one command at a
// time; ReadPicture's two calls are the one exception).
//
// The cached state is private: only CCamera's own operations write it. Every other reader (the
// window, the outcome texts) takes a CameraState, a copy made by State() from any thread: the
// numbers are atomics, the texts sit under a small lock of their own (never the library lock,
// which a transfer holds for seconds).
//
// A call through an export that the library lacks (or while the library is not bound) calls
// nothing: it gives the result -1 and leaves every buffer and record untouched; the wrapper then
// applies its usual rule to that -1.
#ifndef VELTROP_CAMERA_CAMERA_H_
#define VELTROP_CAMERA_CAMERA_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "camera/camera_observer.h"
#include "camera/camera_state.h"
#include "camera/library_exports.h"
#include "camera/operations.h"
#include "platform/dynamic_library.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/locked_queue.h"
#include "platform/mutex.h"
#include "platform/sleep.h"

namespace veltrop {

class CCamera {
 public:
  static constexpr std::string_view kLibraryName = "Olcamapi.dll";
  static constexpr int32_t kUsbPort = 160;
  static constexpr int32_t kMinFocalLength = 65;
  static constexpr int32_t kMaxFocalLength = 195;
  static constexpr size_t kTokenWords = 4;
  static constexpr size_t kMaxWordBytes = 127;
  static constexpr size_t kIdBufferSize = camera_api::kIdBufferSize;
  static constexpr size_t kTextBufferSize = camera_api::kTextBufferSize;
  static constexpr size_t kColorBalanceSize = camera_api::kColorBalanceSize;
  static constexpr size_t kMemoryInfoWords = camera_api::kMemoryInfoWords;
  static constexpr size_t kMemoryLeftWord = camera_api::kMemoryLeftWord;
  static constexpr size_t kPictureInfoSize = camera_api::kPictureInfoSize;
  static constexpr size_t kFileNameSize = camera_api::kFileNameSize;
  // The largest preview read from the camera; a size beyond it is taken for a broken answer.
  static constexpr int64_t kMaxPreviewBytes = int64_t{64} << 20;

  // Receives picture 0's bytes on the camera worker after each "TAKEP" and each live-view frame
  // (empty when the size is 0 or less, above kMaxPreviewBytes, or the memory cannot be had). It
  // may decode them, then must hand them on (queue them to its own thread), never wait.
  using PreviewSink = std::function<void(std::vector<uint8_t> bytes)>;

  // The download syncs and names its pictures in batches of at most this many pictures or bytes
  // (the last picture may pass the bytes).
  static constexpr size_t kBatchPictures = 64;
  static constexpr int64_t kBatchBytes = int64_t{64} << 20;

  // Sets the construction values, then binds the library: when a module of that name is
  // already mapped it stays unbound and looks nothing up; otherwise it loads the module, looks
  // up all 122 exports in order, then Veltrop_needs_no_pauses (calling it when it is there), and
  // calls _Cam_reset_dll@0 once. The name is for tests (an absent, partial or unpaced library);
  // the program uses the default.
  explicit CCamera(std::string_view module_name = kLibraryName);
  // When bound: _Cam_reset_dll@0, then the library is unloaded. Unbound: no library call.
  virtual ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  bool IsBound() const { return library_ != nullptr; }

  // The cached state as it is now. Any thread; never waits for the library.
  CameraState State() const;
  // For tests that start from a given cache: every member takes `state`'s value (zoom_step,
  // which is constant, excepted). While no other thread uses the camera.
  void SetStateForTesting(const CameraState& state);

  // --- Start-up and refresh ---
  // Asks the library for `port` (0 means USB, 160). The answer becomes camera_port. An answer
  // equal to the request sets connected and returns 0; any other answer clears connected and
  // sets the status; an answer of 0 then returns 0, anything else returns the answer.
  int32_t Connect(int32_t port);
  // Reads the whole state in a fixed order of 25 library calls; every result is ignored. 0.
  int32_t RefreshAll();

  // --- Wrappers, one library call each (GetAudio: two) ---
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
  // On acceptance both words of `record` are copied into focal_length.
  int32_t SetFocalLength(FocalLengthRecord* record);
  int32_t SetFocus(int32_t code);
  int32_t SetIsoSpeedRatings(int32_t code);
  int32_t SetLightSource(int32_t code);
  int32_t SetResolution(int32_t code);
  int32_t TakePreview();
  // A live-view frame (camera worker only; not a command: no colour balance read, no observer):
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

  // --- Command language (camera worker only) ---
  // Splits the command at spaces into at most four words (surplus words are dropped; a word
  // longer than 127 bytes keeps its first 127).
  void Tokenize(std::string command);
  // Reads the colour balance, then performs the command's keyword. Never fails or throws. Then
  // tells the observer, if there is one.
  void Execute(std::string command);
  // Saves every picture into download_directory under the camera's name, then erases the card.
  //
  // Each picture is written into a new hidden file that the download creates in the folder and
  // checked (the camera's answer, the size it announced); its write-back to the disk starts at
  // once. The checked pictures wait in a batch, which is synced in one go (each file) every few
  // dozen pictures or megabytes and at the end; only then does each get the camera's name,
  // without replacing anything. So the observer hears of a batch's pictures saved after it heard
  // of the later ones of the batch being saved. When that name is taken, a regular file there
  // with exactly the picture's bytes means the picture is saved already; anything else stays as
  // it is and the picture gets the first free name "NAME-n.EXT" beside it. No existing entry is
  // written into, followed or opened unless it is a regular file, so nothing outside the folder
  // changes and no special file blocks the download.
  //
  // The card is counted once, before the first picture. It is erased only when every picture
  // was saved in full, the folder's entries were synced, and the camera then has no picture
  // beyond the saved count (a picture taken meanwhile, or one the count left out). Otherwise the
  // status is -1, the card is kept and the files saved so far stay; picture_count is the count
  // the camera reported. A name that is empty, ".", "..", contains "/" or "\", is not
  // NUL-terminated in its 15 bytes or repeats an earlier name of the same download is refused
  // like a file that cannot be created.
  //
  // Between its calls into the library the download pauses as a vendor's library needs (1, 0,
  // 0, 1, 1 and 1 ms a picture); with a library that says it needs none (PausesBetweenCalls),
  // it makes none.
  void DownloadAll();
  // For tests, the fuzzer and the benchmark: the file system the download saves through and the
  // pause it makes between its calls (by default the real ones). Call before any command runs;
  // `files` outlives the camera.
  void SetDownloadSeams(platform::FileSystem& files, void (*pause)(uint32_t ms));
  // False when the bound library exports Veltrop_needs_no_pauses answering 1 (the library over
  // libgphoto2, which serialises its own calls): the download then makes no pauses.
  bool PausesBetweenCalls() const { return needs_pauses_; }
  // Cancels the library call in progress, where the bound library can (it exports
  // Veltrop_cancel_call: the library over libgphoto2); otherwise nothing. A download whose
  // transfer is cancelled keeps the card and leaves no partial file. Any thread, while the
  // library is bound (the program calls it when it closes, before joining the workers).
  void CancelLibraryCall() const {
    if (cancel_call_ != nullptr) cancel_call_();
  }
  // A picture written and checked, waiting for its batch (download.cpp).
  struct WrittenPicture;

  // The words of the last Tokenize, and how many it found. Camera worker only.
  const std::array<std::string, kTokenWords>& TokenWords() const { return token_words; }
  int32_t TokenCount() const { return token_count; }

  // The argument rule of the command language: optional leading white space, an optional sign,
  // decimal digits up to the first other byte; no digits gives 0; values beyond the 32-bit range
  // saturate.
  static int32_t ParseArgument(std::string_view word);

  // --- Camera queue and its start, stop and work signals (forwarder and camera worker) ---
  // The queue holds the commands waiting for the camera worker, oldest first; its lock is held
  // only while one command goes in or out, never with another lock.
  //
  // Sets the start signal once the workers run.
  void SignalStart();
  // Sets the stop signal, which stays set, and the start signal, so that a camera worker still
  // waiting for its start is released too. Any thread.
  void SignalStop();
  // Appends `command` at the tail of the camera queue, then sets the work signal. Any thread; the
  // forwarder in this program.
  void Enqueue(std::string command);
  // Camera worker: waits until SignalStart (or SignalStop) and consumes the start signal.
  void WaitForStart();
  // Whether SignalStop has been called. Any thread.
  bool StopSignalled();
  // Waits up to `timeout` for SignalStop; returns whether it has been called. Any thread.
  bool WaitForStop(std::chrono::milliseconds timeout);
  // Camera worker: clears the work signal, then removes and returns the head of the camera queue
  // (none when it is empty). Clearing first means that a command enqueued after this call always
  // ends the next WaitForCommand.
  std::optional<std::string> TakeCommand();
  // Camera worker: sleeps until a command was enqueued since the last TakeCommand, or the stop.
  void WaitForCommand();
  // The same, for at most `timeout`.
  void WaitForCommand(std::chrono::milliseconds timeout);
  // Ends the camera worker's WaitForCommand as a command would, without one (the worker then
  // finds the queue empty and looks again at what else it has to do). Any thread.
  void WakeWorker();
  // Camera worker, whenever it finds the camera queue empty: does the idle work that is due (see
  // SetTethering) and returns how long the worker may sleep before calling again, or nullopt
  // when there is no idle work (sleep until a command comes). Calls nothing without idle work.
  std::optional<std::chrono::milliseconds> IdleWork();
  // The number of commands in the camera queue. Any thread.
  size_t QueuedCommands() const { return camera_queue_.Size(); }

  // --- What the camera worker works with ---
  // The folder DownloadAll saves into ("./" by default). Set it on the start-up thread before the
  // camera worker starts; read it there or on the camera worker.
  void SetDownloadDirectory(std::string directory) { download_directory = std::move(directory); }
  const std::string& DownloadDirectory() const { return download_directory; }
  // Told of each command and each download step (--show-progress, --verbose); none by default,
  // and null sets none. Set it while the camera worker does not run (before it starts or after
  // it has ended); it is called on the camera worker.
  void SetObserver(CameraObserver* observer) { observer_ = observer; }
  // Where "TAKEP" delivers the preview's bytes; null: "TAKEP" reads no picture. Any thread: once
  // this returns, the previous sink is not running and will not be called again.
  void SetPreviewSink(PreviewSink sink);

  // Tethering: while the camera worker is idle, the picture count is read about every `period`
  // (at once after "TAKE"; less often when one count costs more than 1/kTetherCpuShare of the
  // wait in CPU), and each picture that was not on the card at the previous count is saved into
  // download_directory under the download's rules (SavePicture). The card is never erased; the
  // pictures on it at the first count are left to "FLUSH". Each picture saved, or given up
  // after kTetherAttempts failures, is told to the observer (OnTethered), and a saved JPEG goes
  // to the preview sink. Off by default: IdleWork then calls nothing. Set it while the camera
  // worker does not run.
  static constexpr std::chrono::milliseconds kTetherPeriod{500};
  static constexpr int kTetherAttempts = 3;
  // A look that costs c of CPU waits at least c * kTetherCpuShare before the next one.
  static constexpr int kTetherCpuShare = 200;
  // `period` and `cpu_share` other than the defaults are for tests.
  void SetTethering(bool on, std::chrono::milliseconds period = kTetherPeriod,
                    int cpu_share = kTetherCpuShare) {
    tether_.on = on;
    tether_.period = period;
    tether_.cpu_share = cpu_share;
  }

  // The focal-length record as the camera last confirmed it (or as the zoom commands set it
  // before they call the library). The camera worker, or any thread while it does not run.
  const FocalLengthRecord& CachedFocalLength() const { return focal_length; }
  // For tests that start the zoom commands from a given record, before any command runs.
  FocalLengthRecord& focal_length_for_testing() { return focal_length; }

 private:
  platform::LibraryHandle library_ = nullptr;
  std::array<void*, kExportCount> entry_points_{};  // null where the library lacks the export

  // --- Cached state, in the camera's declaration order ---
  // Written only by CCamera's operations (see the threads above); the texts under texts_lock_.
  std::atomic<int32_t> focus{0};
  std::array<std::string, kTokenWords> token_words;  // camera worker only
  int32_t token_count = 0;                           // camera worker only
  std::atomic<int32_t> connected{0};
  std::atomic<int32_t> iso_speed{0};
  std::string id_text GUARDED_BY(texts_lock_);
  std::string version_text GUARDED_BY(texts_lock_);
  std::string cam_type_text GUARDED_BY(texts_lock_) = "UNKNOWN";
  std::string maker_text GUARDED_BY(texts_lock_);
  std::atomic<int32_t> picture_count{0};
  std::atomic<int32_t> remaining_count{0};
  std::atomic<int32_t> status{0};
  std::string serial_text GUARDED_BY(texts_lock_);
  std::atomic<int32_t> special_function{0};
  std::atomic<int32_t> sharpness{0};
  std::atomic<int32_t> resolution{0};
  std::atomic<int32_t> memory_left{0};
  std::atomic<int32_t> light_source{0};
  const int32_t zoom_step = 10;
  std::atomic<int32_t> flash_mode{0};
  std::atomic<int32_t> compression{0};
  std::atomic<int32_t> color_mode{0};
  std::atomic<int32_t> beep_mode{0};
  std::atomic<int32_t> battery{0};
  std::atomic<int32_t> audio{0};
  std::atomic<int32_t> camera_port{0};
  // Guards the five texts: held only to copy one in or out, never around a library call.
  mutable platform::Mutex texts_lock_;

  void BindLibrary(std::string_view module_name);
  // Execute's work; the result of the library call that carried the command out, or nullopt
  // when it called none.
  std::optional<int32_t> Perform(std::string command);
  // Writes picture `index` of DownloadAll into a new hidden file in the open folder `folder` and
  // checks it, with the pauses; true with `written` filled and its file open, or false with why
  // in `problem` and nothing left behind. `written.name` is the camera's name for it ("" when
  // it gave none usable); a name among `names` is refused.
  bool WritePicture(int32_t index, int folder, char (&name_buffer)[kFileNameSize],
                    const std::set<std::string>& names, WrittenPicture& written,
                    std::string& problem);
  // pause_(ms), unless the library needs no pauses.
  void Pause(uint32_t ms);
  // One picture written as DownloadAll writes it, then synced and named on its own in the open
  // folder `folder`; false with why in `problem` (and nothing left behind) when it was not saved.
  // `saved` gets the camera's name ("" when it gave none usable), and once saved the name the
  // file has in the folder and its size.
  struct SavedPicture {
    std::string name;
    std::string file;
    int64_t size = 0;
  };
  bool SavePicture(int32_t index, int folder, SavedPicture& saved, std::string& problem);
  // Tethering's idle work (tether.cpp): one count, then the new pictures saved. Returns the
  // process CPU time the count took.
  std::chrono::microseconds TetherStep();
  // Saves the new picture `index` (the camera's name `name`) of the count just read; false when
  // it failed this time. Tells the observer of a picture saved, or failed at its last attempt.
  bool TetherSave(int32_t index, const std::string& name, bool last_attempt);
  // Hands a saved picture's bytes to the preview sink when they are a JPEG of a preview's size.
  void ShowSavedPicture(int folder, const std::string& file);
  // "TAKEP"'s second half: picture 0 read in one go and handed to the preview sink, if any.
  // Returns the number of bytes handed on (0: none, or no sink).
  int32_t DeliverPreview();
  // Tells the observer, if there is one, of a download step.
  void TellDownload(DownloadEvent::Step step, int32_t picture, int32_t count, std::string name = {},
                    std::string reason = {}, int32_t result = 0) const;
  // True when the card holds no picture beyond the `saved` ones: one size call, no new count.
  bool CardHoldsOnly(int32_t saved);
  // The rule several settings share when read: member := r; status := r when negative (a
  // failure), else 0; returns r.
  template <typename Operation>
  int32_t ReadSetting(std::atomic<int32_t>& member);
  // ... and when written: member := code when the camera accepted it (r = 0); status := r;
  // returns r.
  template <typename Operation>
  int32_t WriteSetting(int32_t code, std::atomic<int32_t>& member);
  // The five texts of the cache, to name one.
  enum class TextField { kId, kVersion, kCamType, kMaker, kSerial };
  std::string& TextOf(TextField field) REQUIRES(texts_lock_);
  // Reads a text through a `size`-byte buffer that starts with the text's current contents.
  template <typename Operation>
  int32_t GetText(TextField field, size_t size) EXCLUDES(texts_lock_);
  // A copy of one of the texts, under texts_lock_.
  std::string CopyText(TextField field) const EXCLUDES(texts_lock_);

  // Calls the library operation `Operation` (a type of camera/operations.h) with `args`, under
  // library_lock_. The arguments must suit the operation's C signature, or this does not
  // compile. An operation the library lacks calls nothing and gives -1.
  template <typename Operation, typename... Args>
  int32_t CallLibrary(Args... args) EXCLUDES(library_lock_) {
    platform::MutexLock lock(library_lock_);
    return CallLibraryLocked<Operation>(args...);
  }
  // As CallLibrary, for a caller that already holds library_lock_.
  template <typename Operation, typename... Args>
  int32_t CallLibraryLocked(Args... args) REQUIRES(library_lock_) {
    using Function = typename Operation::Signature*;
    static_assert(std::is_invocable_r_v<int32_t, Function, Args...>,
                  "arguments that do not suit the operation's signature");
    void* address = entry_points_[ExportIndex(Operation::kDecoratedName)];
    if (address == nullptr) return -1;
    return reinterpret_cast<Function>(address)(args...);
  }

  // Serialises calls into the library, one call at a time: the library's own state is what it
  // guards, no member of CCamera. Never held together with texts_lock_.
  platform::Mutex library_lock_;

  platform::LockedQueue<std::string> camera_queue_;
  platform::Event camera_start_event_{platform::Event::Reset::kAuto};
  // Manual-reset: once set it stays visible to both the camera worker and the forwarder.
  platform::Event camera_stop_event_{platform::Event::Reset::kManual};
  // Set by Enqueue, so that the camera worker can sleep until a command arrives.
  platform::Event camera_work_event_{platform::Event::Reset::kAuto};
  // See SetDownloadDirectory.
  std::string download_directory = "./";
  // Its address goes to the library. Written by RefreshAll on the window thread before any
  // command is queued, then only by the camera worker (GetFocalLength, SetFocalLength).
  FocalLengthRecord focal_length;
  CameraObserver* observer_ = nullptr;  // see SetObserver
  TakeOutcome last_take_;               // camera worker only
  // Held while the sink is replaced or called (it only queues), never with another lock.
  std::mutex preview_sink_lock_;
  PreviewSink preview_sink_;  // guarded by preview_sink_lock_
  // Tethering's state; camera worker only (`on` set before it starts).
  struct TetherState {
    bool on = false;
    std::chrono::milliseconds period = kTetherPeriod;
    int cpu_share = kTetherCpuShare;
    std::chrono::milliseconds wait{0};  // until the next look: the period, or more (IdleWork)
    bool listed = false;  // a first listing was made: the pictures already on the card
    bool due = true;      // count at the next IdleWork, whatever the time
    int32_t count = -1;   // the picture count of the last listing
    std::chrono::steady_clock::time_point last_count{};
    std::set<std::string> known;          // names of the last listing saved or left alone
    std::map<std::string, int> failures;  // new pictures that failed so far, and how often
  };
  TetherState tether_;
  platform::FileSystem* files_ = &platform::DefaultFileSystem();  // camera worker only
  void (*pause_)(uint32_t ms) = platform::SleepMs;                // camera worker only
  bool needs_pauses_ = true;            // set once when the library is bound
  int32_t (*cancel_call_)() = nullptr;  // set once when the library is bound; may stay null
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_H_
