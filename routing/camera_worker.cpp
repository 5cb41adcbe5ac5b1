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
      const std::optional<std::chrono::milliseconds> frame_in =
          live_view != nullptr ? live_view->NextFrameIn() : std::nullopt;
      if (!frame_in) {
        camera.WaitForCommand();
      } else if (frame_in->count() > 0) {
        camera.WaitForCommand(*frame_in);
      } else {
        live_view->TakeFrame();
      }
      continue;
    }
    main_window.BlinkLed(kCameraLedId, kCameraLedBlinkMs);
    camera.Execute(std::move(*command));
  }
}

}  // namespace veltrop
