#include "routing/camera_worker.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace veltrop {

int RunCameraWorker(CCamera& camera, const MainWindowRef& main_window, LiveView* live_view) {
  camera.WaitForStart();
  for (;;) {
    if (camera.StopSignalled()) return 0;
    std::optional<std::string> command = camera.TakeCommand();
    if (!command) {
      // Tethering's look (CCamera::IdleWork) and live view's frame, each when it is due; the
      // sleep lasts until the sooner of the two at the longest.
      std::optional<std::chrono::milliseconds> wait = camera.IdleWork();
      const std::optional<std::chrono::milliseconds> frame_in =
          live_view != nullptr ? live_view->NextFrameIn() : std::nullopt;
      if (frame_in && frame_in->count() <= 0) {
        live_view->TakeFrame();
        continue;
      }
      if (frame_in && (!wait || *frame_in < *wait)) wait = frame_in;
      if (wait) {
        camera.WaitForCommand(*wait);
      } else {
        camera.WaitForCommand();
      }
      continue;
    }
    main_window.BlinkLed(kCameraLedId, kCameraLedBlinkMs);
    camera.Execute(std::move(*command));
  }
}

}  // namespace veltrop
