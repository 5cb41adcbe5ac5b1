// Bracket ("BRACKET <count> <step>"): an idle task of the camera worker that takes `count`
// pictures (an odd number) at exposure steps of `step` EV around the current exposure, then puts
// the setting back as it was, even when a picture or a change failed.
//
// It steps the exposure compensation ("exposurecompensation"); when the camera's exposure
// program ("expprogram", PTP 0x500E) reads "M", the shutter speed ("shutterspeed") instead, a
// longer time for a plus step. Each target is mapped to the nearest of the camera's own
// choices; "BRACKET 3 1" from 0 takes -1, 0 and +1 in that order. One picture per Run, so a
// queued command waits for one picture only. Without the settings channel, or without the
// setting, it takes nothing and says so. Each picture and the end are told to the listeners.
//
// Threads: the camera worker only (Command from the interpreter, DueIn and Run from the
// scheduler); a test may call them while no worker runs.
#ifndef VELTROP_CAMERA_BRACKET_H_
#define VELTROP_CAMERA_BRACKET_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_calls.h"
#include "camera/camera_listeners.h"
#include "camera/camera_settings.h"
#include "camera/scheduler.h"
#include "vocabulary/camera_settings.h"

namespace veltrop {

class Bracket : public IdleTask {
 public:
  static constexpr int32_t kMaxCount = 15;

  // All must outlive the task.
  Bracket(CameraCalls& calls, CameraSettings& settings, CameraListeners& listeners);

  // "BRACKET": plans the pictures and starts them, or refuses and tells why (an even or
  // out-of-range count, a step that is not above 0, no setting to step, one already running).
  // 0 when it started, nullopt otherwise.
  std::optional<int32_t> Command(int32_t count, double step);
  bool running() const { return running_; }
  // The program is ending with a bracket half done: the setting is put back now and the end
  // told. Nothing when none runs. Once the camera worker has ended.
  void Abandon() {
    if (running_) End();
  }

  std::optional<SchedulerClock::duration> DueIn(SchedulerClock::time_point now) override;
  void Run(SchedulerClock::time_point now) override;

  // The nearest choice to each of `count` EV offsets of `step` around the current value, for
  // the setting the plan is made for: exposure compensation (numbers in EV) or shutter speed
  // (times, "1/125 s" or "0.0080s"). Empty when the current value or no choice reads.
  static std::vector<std::string> Plan(const SettingValue& setting, bool shutter, int32_t count,
                                       double step);

 private:
  void Refuse(std::string reason);
  // Puts the setting back and tells the end.
  void End();

  CameraCalls& calls_;
  CameraSettings& settings_;
  CameraListeners& listeners_;

  bool running_ = false;
  std::string setting_;   // the setting stepped
  std::string original_;  // its value before, put back at the end
  std::vector<std::string> plan_;
  size_t next_ = 0;
  int32_t taken_ = 0, failed_ = 0;
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_BRACKET_H_
