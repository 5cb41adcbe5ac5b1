// CSettingsReader: for --edit-settings, reads a setting back from the camera after each command
// that changes it, so that the settings boxes show what the camera holds rather than what was
// asked for (a refused setting snaps back). It then asks the window, through the window link, to
// show the camera's cached state; the window never waits for the camera.
//
// It is the camera's observer and hands every report on to `next` (the status reporter, or
// none), after its own read-back. Its calls come on the camera worker, inside Execute.
#ifndef VELTROP_APP_SETTINGS_READER_H_
#define VELTROP_APP_SETTINGS_READER_H_

#include <optional>
#include <string>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "window_link/main_window_link.h"

namespace veltrop {

class CSettingsReader : public CameraObserver {
 public:
  // All three must outlive the reader; `next` may be null.
  CSettingsReader(CCamera& camera, const MainWindowRef& window, CameraObserver* next);

  // After "ISO", "FLASH", "LSRC", "FOCUS", "CMODE", "RES", "BEEP" and "AUDIO" (whoever sent
  // them: a box, a key), one getter call for that setting (two for audio), whose answer the
  // camera caches; then the window is told. Any other command reads nothing.
  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override;
  void OnDownload(const DownloadEvent& event) override;
  void OnTethered(const TetherEvent& event) override;

 private:
  CCamera& camera_;
  const MainWindowRef& window_;
  CameraObserver* const next_;
};

}  // namespace veltrop

#endif  // VELTROP_APP_SETTINGS_READER_H_
