// TimeLapse ("INTERVAL <seconds> [<count>]"): an idle task of the camera worker that takes a
// picture every `seconds`, the same camera call as "TAKE".
//
// The first picture is due at once; the k-th (from 0) at first + k x seconds, the first being
// the moment the first picture was begun, so that no error adds up. A slot whose turn comes more
// than kMaxLateness after its due time (the camera, a command or a tethered download still
// busy) is skipped and told, never taken late next to the one after it. A failed picture is told
// and counted, and the time-lapse goes on. With a count it ends after that many slots; "INTERVAL
// 0" ends it, and no picture is taken after that. Before each picture it stops, and says why,
// when the card has no room left, when the download folder's disk has no room for two more
// pictures while tethering saves them there, or when the battery reads under kMinBattery %.
// The end is told with the counts of pictures taken, skipped and failed.
//
// Threads: the camera worker only (Command from the interpreter, DueIn and Run from the
// scheduler); a test may call them while no worker runs.
#ifndef VELTROP_CAMERA_TIME_LAPSE_H_
#define VELTROP_CAMERA_TIME_LAPSE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "camera/camera_calls.h"
#include "camera/camera_listeners.h"
#include "camera/scheduler.h"
#include "camera/state_cache.h"

namespace veltrop {

class TimeLapse : public IdleTask {
 public:
  static constexpr double kMinSeconds = 0.5;
  static constexpr std::chrono::milliseconds kMaxLateness{100};
  // The worker's wait ends whole milliseconds late or early; it is asked back this much before a
  // picture is due and sleeps the rest precisely, so a picture is on time to well under 1 ms.
  static constexpr std::chrono::milliseconds kLead{2};
  static constexpr int32_t kMinBattery = 10;
  // What a picture is taken to need on the disk when the camera tells too little to estimate it.
  static constexpr int64_t kDefaultPictureBytes = int64_t{32} << 20;

  // Where tethering saves the pictures while it is on: the download folder; "" while off.
  using DiskFolderFn = std::function<std::string()>;
  // The free bytes of a folder's disk, -1 when unknown (platform::FreeBytes by default).
  using FreeBytesFn = std::function<int64_t(const std::string& folder)>;

  // All must outlive the task.
  TimeLapse(CameraCalls& calls, StateCache& cache, CameraListeners& listeners,
            DiskFolderFn disk_folder, ClockFn clock = SteadyNow, FreeBytesFn free_bytes = nullptr);

  // "INTERVAL": `seconds` 0 ends a running time-lapse (and is otherwise nothing); at least
  // kMinSeconds starts one, ending one that runs; anything else, or a count given and under 1,
  // is refused and told. Returns 0 when it started or ended one, nullopt otherwise.
  std::optional<int32_t> Command(double seconds, std::optional<int32_t> count);

  bool running() const { return running_; }
  // The precise sleep before a picture (by default the thread's own, on the steady clock); a
  // test on a clock of its own moves that clock instead. Before the camera worker starts.
  using SleepFn = std::function<void(SchedulerClock::duration)>;
  void SetSleepForTesting(SleepFn sleep) { sleep_ = std::move(sleep); }

  std::optional<SchedulerClock::duration> DueIn(SchedulerClock::time_point now) override;
  // Skips the slots gone by, then takes the picture that is due (or ends).
  void Run(SchedulerClock::time_point now) override;

 private:
  SchedulerClock::time_point DueAt(int32_t slot) const;
  // Why no further picture may be taken now, or "" when one may.
  std::string StopReason();
  void End(std::string reason);
  void Tell(TimeLapseEvent::Step step, int32_t picture, int32_t result = 0);
  bool Last(int32_t slot) const { return count_ > 0 && slot >= count_; }

  CameraCalls& calls_;
  StateCache& cache_;
  CameraListeners& listeners_;
  const DiskFolderFn disk_folder_;
  const ClockFn clock_;
  const FreeBytesFn free_bytes_;
  SleepFn sleep_;

  bool running_ = false;
  bool started_ = false;  // the first picture was begun: first_ holds
  SchedulerClock::duration interval_{};
  int32_t count_ = 0;  // 0: until stopped
  SchedulerClock::time_point first_{};
  int32_t slot_ = 0;  // the next slot, from 0
  int32_t taken_ = 0, skipped_ = 0, failed_ = 0;
  int64_t largest_picture_ = 0;  // the largest picture taken while tethering saves them
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_TIME_LAPSE_H_
