#include "routing/camera_worker.h"

#include <optional>
#include <string>
#include <utility>

namespace veltrop {

int RunCameraWorker(CCamera& camera, const MainWindowRef& main_window) {
  camera.queue().WaitForStart();
  // The scheduler runs the follow-up jobs and the idle tasks, and sleeps while there is nothing
  // to do; it hands back each queued command, and none once the stop has come.
  while (std::optional<std::string> command = camera.scheduler().NextCommand()) {
    main_window.BlinkLed(kCameraLedId, kCameraLedBlinkMs);
    camera.Execute(std::move(*command));
  }
  return 0;
}

}  // namespace veltrop
