/*
 * Passes each notification to the listeners one after another on the calling thread, so a slow
 * listener delays those behind it and the caller.
 */
#include "camera/camera_listeners.h"

#include <algorithm>

namespace veltrop {

void CameraListeners::Add(CameraObserver* listener) { listeners_.push_back(listener); }

void CameraListeners::Remove(CameraObserver* listener) { std::erase(listeners_, listener); }

void CameraListeners::OnCommandDone(const std::string& command, std::optional<int32_t> result) {
  // Walks the live vector: a listener that called Add or Remove from here could invalidate the
  // iteration. The same holds for the loops below.
  for (CameraObserver* listener : listeners_) listener->OnCommandDone(command, result);
}

void CameraListeners::OnDownload(const DownloadEvent& event) {
  for (CameraObserver* listener : listeners_) listener->OnDownload(event);
}

void CameraListeners::OnTethered(const TetherEvent& event) {
  for (CameraObserver* listener : listeners_) listener->OnTethered(event);
}

void CameraListeners::OnBracket(const BracketEvent& event) {
  for (CameraObserver* listener : listeners_) listener->OnBracket(event);
}

void CameraListeners::OnTimeLapse(const TimeLapseEvent& event) {
  for (CameraObserver* listener : listeners_) listener->OnTimeLapse(event);
}

}  // namespace veltrop
