// The three workers of the main phase, each on a thread of its own: the receiver worker
// (receiver/receiver_worker.h), the camera worker and the forwarder.
//
// Start and stop: the constructor starts all three. The forwarder runs at once; the camera worker
// waits for CCamera::SignalStart and the receiver worker for CIrReceiver::StartReceiving (which
// the window gives once it is complete). Stop signals the receiver's and the camera's stop and
// joins all three, also a worker that never had its start.
//
// Threads: construct, Stop and destroy on one thread (the window thread in the program). The
// interface queue, the receiver, the camera and the main window reference must outlive the
// object; once Stop has returned no worker touches any of them.
//
// Lock order: the receiver's learn lock before its key queue's lock is the only nesting. Every
// queue (interface queue, camera queue, output list, key queue) holds its own lock only inside
// one of its operations, and the camera's library lock only around a call into the library.
#ifndef VELTROP_ROUTING_WORKER_THREADS_H_
#define VELTROP_ROUTING_WORKER_THREADS_H_

#include <thread>

#include "camera/camera.h"
#include "receiver/ir_receiver.h"
#include "routing/interface_queue.h"
#include "window_link/main_window_link.h"

namespace veltrop {

class WorkerThreads {
 public:
  // The camera worker's idle tasks (tethering, live view) are the camera scheduler's.
  WorkerThreads(InterfaceQueue& interface_queue, CIrReceiver& receiver, CCamera& camera,
                const MainWindowRef& main_window);
  // Stop().
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Signals the receiver's stop and the camera's stop, then joins the three threads. The camera
  // worker finishes a command already begun and drops those still queued; the forwarder leaves
  // its sources' commands where they are. A second call does nothing.
  void Stop();

  // The threads, for measuring them (the benchmark reads their CPU time).
  std::thread& receiver_worker() { return receiver_worker_; }
  std::thread& camera_worker() { return camera_worker_; }
  std::thread& forwarder() { return forwarder_; }

 private:
  CIrReceiver& receiver_;
  CCamera& camera_;
  bool stopped_ = false;
  std::thread receiver_worker_;
  std::thread camera_worker_;
  std::thread forwarder_;
};

}  // namespace veltrop

#endif  // VELTROP_ROUTING_WORKER_THREADS_H_
