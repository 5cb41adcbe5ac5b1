// CameraListeners: the list of those told of the camera's work (CameraObserver), in the order
// they were added.
//
// The camera's parts tell the list on the camera worker, never with the library lock held, and
// each listener is called in turn and waited for: a listener hands the news on (queues it) and
// never calls the library from inside a notification; work that needs the camera goes to the
// camera queue as a follow-up job (CameraQueue::PushFollowUp).
//
// Threads: Add and Remove while the camera worker does not run (before it starts or after it has
// ended); the notifications on the camera worker.
#ifndef VELTROP_CAMERA_CAMERA_LISTENERS_H_
#define VELTROP_CAMERA_CAMERA_LISTENERS_H_

#include <optional>
#include <string>
#include <vector>

#include "camera/camera_observer.h"

namespace veltrop {

class CameraListeners : public CameraObserver {
 public:
  // Appends `listener` (not null), which must outlive its place in the list; one added twice is
  // told twice.
  void Add(CameraObserver* listener);
  // Removes every place of `listener`; one not in the list is ignored.
  void Remove(CameraObserver* listener);
  bool Empty() const { return listeners_.empty(); }

  // Each tells every listener, in order.
  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override;
  void OnDownload(const DownloadEvent& event) override;
  void OnTethered(const TetherEvent& event) override;
  void OnTimeLapse(const TimeLapseEvent& event) override;
  void OnBracket(const BracketEvent& event) override;

 private:
  std::vector<CameraObserver*> listeners_;
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_LISTENERS_H_
