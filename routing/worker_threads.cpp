#include "routing/worker_threads.h"

#include "receiver/receiver_worker.h"
#include "routing/camera_worker.h"
#include "routing/forwarder.h"

namespace veltrop {

WorkerThreads::WorkerThreads(InterfaceQueue& interface_queue, CIrReceiver& receiver,
                             CCamera& camera, const MainWindowRef& main_window)
    : receiver_(receiver),
      camera_(camera),
      receiver_worker_([&receiver, &main_window] { RunReceiverWorker(receiver, main_window); }),
      camera_worker_([&camera, &main_window] { RunCameraWorker(camera, main_window); }),
      forwarder_([&interface_queue, &receiver, &camera] {
        RunForwarder(interface_queue, receiver, camera);
      }) {}

WorkerThreads::~WorkerThreads() { Stop(); }

void WorkerThreads::Stop() {
  if (stopped_) return;
  stopped_ = true;
  receiver_.SignalStop();
  // One stop for both: it stays set until the camera worker and the forwarder have seen it.
  camera_.SignalStop();
  // A transfer in progress ends at its next block rather than after its whole file (the library
  // over libgphoto2; other libraries have nothing to cancel).
  camera_.CancelLibraryCall();
  receiver_worker_.join();
  camera_worker_.join();
  forwarder_.join();
}

}  // namespace veltrop
