// The camera worker: executes the camera queue's commands one at a time, in order.
//
// It waits for the camera's start, then takes the head of the camera queue, blinks the camera
// LED for 250 ms and runs CCamera::Execute with no lock held. With an empty queue it does the
// camera's idle work (CCamera::IdleWork, none by default) and sleeps until Enqueue signals new
// work, the stop is signalled or the idle work is due again: without idle work an idle camera
// worker uses no CPU. Once the
// stop is signalled it ends before the next command: a command already begun finishes, those
// still queued are dropped.
//
// With live view (live_view.h) an empty queue first lets a due frame be taken, and the sleep
// lasts until the next frame is due at the longest.
#ifndef VELTROP_ROUTING_CAMERA_WORKER_H_
#define VELTROP_ROUTING_CAMERA_WORKER_H_

#include "camera/camera.h"
#include "routing/live_view.h"
#include "window_link/main_window_link.h"

namespace veltrop {

inline constexpr uint32_t kCameraLedBlinkMs = 250;

// The camera worker thread's body; returns 0 once the camera's stop has been seen.
// CCamera::SignalStop also releases a worker still waiting for its start.
// `live_view` (none: no live view) must outlive the call.
int RunCameraWorker(CCamera& camera, const MainWindowRef& main_window,
                    LiveView* live_view = nullptr);

}  // namespace veltrop

#endif  // VELTROP_ROUTING_CAMERA_WORKER_H_
