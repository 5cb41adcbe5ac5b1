#include "routing/camera_worker.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/event.h"

namespace veltrop {
namespace {

std::optional<std::string> TakeHead(CCamera& camera) {
  std::lock_guard<std::mutex> hold(camera.camera_queue_lock);
  if (camera.camera_queue.empty()) return std::nullopt;
  std::string command = std::move(camera.camera_queue.front());
  camera.camera_queue.pop_front();
  return command;
}

}  // namespace

int RunCameraWorker(CCamera& camera, const MainWindowRef& main_window) {
  camera.camera_start_event.Wait();
  for (;;) {
    if (camera.camera_stop_event.Test()) return 0;
    // Clear the work signal before looking at the queue: an Enqueue after this point sets it
    // again, so the wait below cannot miss a command.
    camera.camera_work_event.Test();
    std::optional<std::string> command = TakeHead(camera);
    if (!command) {
      platform::WaitForAny({camera.camera_stop_event.fd(), camera.camera_work_event.fd()}, -1);
      continue;
    }
    main_window.BlinkLed(kCameraLedId, kCameraLedBlinkMs);
    camera.Execute(std::move(*command));
  }
}

}  // namespace veltrop
