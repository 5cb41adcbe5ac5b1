// What the camera layer tells about its work while it does it, for progress and logging.
//
// The camera's parts tell each listener in its list (CameraListeners) on the camera worker's
// thread, from inside Execute (and the tethering task), never with the library lock held, and
// wait for each call to return: a listener must hand the news on (queue it) rather than act on it
// there, and never calls the camera library from a notification; camera work of its own goes to
// the camera queue as a follow-up job. Add listeners before the camera worker starts.
#ifndef VELTROP_CAMERA_CAMERA_OBSERVER_H_
#define VELTROP_CAMERA_CAMERA_OBSERVER_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace veltrop {

// One step of "FLUSH".
struct DownloadEvent {
  enum class Step {
    kCountFailed,      // the picture count could not be read (`result`): nothing saved, card
                       // kept
    kSaving,           // picture `picture` of `count` is about to be saved as `name`
    kSaved,            // picture `picture` of `count` is saved in full as `name`
    kFailed,           // picture `picture` (`name`, if it has one) could not be saved: `reason`;
                       // the download ends, the card is kept
    kStopped,          // the program is ending: the download ends after `picture` pictures saved;
                       // the card is kept
    kCardKept,         // `count` pictures saved (all, unless `reason` names those that were
                       // not); the card is kept: `reason`
    kErased,           // all `count` pictures saved and the card erased
    kEraseFailed,      // all `count` pictures saved; erasing the card failed with `result`
    kErasing,          // all `count` pictures saved; the card is about to be erased
    kLeftoverRemoved,  // before saving: the partial file `name` that an earlier download left
                       // (it was killed) was removed
  };
  Step step = Step::kSaving;
  int32_t picture = 0;  // 1-based
  int32_t count = 0;
  std::string name;
  std::string reason;
  int32_t result = 0;
  std::string directory;  // the download directory, as the camera has it
};

// A picture that tethering saved as it appeared on the card, or gave up on.
struct TetherEvent {
  bool saved = false;
  bool gave_up = false;  // not saved at its last attempt: `reason`; "FLUSH" still saves it
  std::string name;      // the camera's name for it
  std::string file;      // saved: its name in the download folder
  int64_t size = -1;     // saved: the file's size in bytes (-1: unknown)
  std::string reason;
  std::string directory;  // the download directory, as the camera has it
};

// One step of a time-lapse ("INTERVAL"). Pictures are numbered by their slot, from 1.
struct TimeLapseEvent {
  enum class Step {
    kRefused,  // the command was not started: `reason`
    kTaken,    // picture `picture` was taken
    kFailed,   // picture `picture` failed: the camera answered `result`
    kSkipped,  // picture `picture` was not taken: its slot came while the camera was still busy
    kEnded,    // the time-lapse ended: `reason`; the counts say how it went
  };
  Step step = Step::kTaken;
  int32_t picture = 0;
  int32_t count = 0;  // the pictures asked for; 0: until stopped
  int32_t result = 0;
  int32_t taken = 0, skipped = 0, failed = 0;  // so far
  // kTaken, kFailed, kSkipped: how long until the next picture is due (none after the last).
  std::optional<std::chrono::milliseconds> next_in;
  std::string reason;
};

// One step of a bracket ("BRACKET"). Pictures are numbered from 1.
struct BracketEvent {
  enum class Step {
    kRefused,  // not started: `reason`
    kTaken,    // picture `picture` of `count` was taken at `value` of `setting`
    kFailed,   // picture `picture` failed (`reason`); the bracket goes on
    kEnded,    // the bracket ended; `value` is what `setting` holds again (`reason` when it could
               // not be put back)
  };
  Step step = Step::kTaken;
  int32_t picture = 0;
  int32_t count = 0;
  int32_t taken = 0, failed = 0;
  std::string setting;
  std::string value;
  std::string reason;
};

class CameraObserver {
 public:
  virtual ~CameraObserver() = default;
  // Execute has run `command`. `result` is the answer of the library call that carried it out
  // (0: accepted), or nullopt when the command called none (unknown, out of range, or nothing
  // to change). For "TAKE" it is the capture's answer; the count reads after it are told by
  // CameraCalls::LastTake().
  virtual void OnCommandDone(const std::string& command, std::optional<int32_t> result) = 0;
  virtual void OnDownload(const DownloadEvent& event) = 0;
  // Tethering saved a picture, or gave up on one (Tethering).
  virtual void OnTethered(const TetherEvent& /*event*/) {}
  // A time-lapse took, skipped or failed a picture, or ended (TimeLapse).
  virtual void OnTimeLapse(const TimeLapseEvent& /*event*/) {}
  // A bracket took or failed a picture, or ended (Bracket).
  virtual void OnBracket(const BracketEvent& /*event*/) {}
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_OBSERVER_H_
