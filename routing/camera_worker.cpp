#include "routing/camera_worker.h"

#include <optional>
#include <string>
#include <utility>

namespace veltrop {

int RunCameraWorker(CCamera& camera, const MainWindowRef& main_window) {
  camera.WaitForStart();
  for (;;) {
    if (camera.StopSignalled()) return 0;
    std::optional<std::string> command = camera.TakeCommand();
    if (!command) {
      // Idle work (tethering's count) only while nothing waits; none: sleep until a command.
      camera.WaitForCommand(camera.IdleWork());
      continue;
    }
    main_window.BlinkLed(kCameraLedId, kCameraLedBlinkMs);
    camera.Execute(std::move(*command));
  }
}

}  // namespace veltrop
