#include "camera/camera.h"

namespace veltrop {

CCamera::CCamera(std::string_view module_name, ClockFn clock)
    : library_(module_name),
      scheduler_(queue_, clock),
      tethering_(calls_, cache_, downloader_, queue_, preview_, listeners_, clock) {
  // Tethering is an idle task from the start; it is never due until it is switched on.
  scheduler_.Add(tethering_);
  // A command queued while tethering waits for the camera's events does not wait for it.
  queue_.SetCommandHook([this] { tethering_.EndWait(); });
  tethering_.SetOthersDue(
      [this](SchedulerClock::time_point now) { return scheduler_.OthersDueIn(tethering_, now); });
}

}  // namespace veltrop
