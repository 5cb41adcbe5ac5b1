// The camera worker: executes the camera queue's commands one at a time, in order.
//
// It waits for the camera's start, then asks the camera's scheduler (camera/scheduler.h) for each
// next command: the scheduler first runs the follow-up jobs of the command before, and with an
// empty queue the idle tasks that are due (tethering, live view), and sleeps until Enqueue
// signals new work, the stop is signalled or an idle task is due again: without idle work an
// idle camera worker uses no CPU. For each command the worker blinks the camera LED for 250 ms
// and runs CCamera::Execute with no lock held. Once the stop is signalled it ends before the next
// command: a command already begun finishes (with its follow-up jobs), those still queued are
// dropped.
#ifndef VELTROP_ROUTING_CAMERA_WORKER_H_
#define VELTROP_ROUTING_CAMERA_WORKER_H_

#include "camera/camera.h"
#include "window_link/main_window_link.h"

namespace veltrop {

inline constexpr uint32_t kCameraLedBlinkMs = 250;

// The camera worker thread's body; returns 0 once the camera's stop has been seen.
// CCamera::SignalStop also releases a worker still waiting for its start.
int RunCameraWorker(CCamera& camera, const MainWindowRef& main_window);

}  // namespace veltrop

#endif  // VELTROP_ROUTING_CAMERA_WORKER_H_
