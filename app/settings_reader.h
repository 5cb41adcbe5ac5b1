// CSettingsReader: for --edit-settings, reads a setting back from the camera after each command
// that changes it, so that the settings boxes show what the camera holds rather than what was
// asked for (a refused setting snaps back). It then asks the window, through the window link, to
// show the camera's cached state; the window never waits for the camera.
//
// It is one of the camera's listeners. A listener never calls the camera library from inside a
// notification: it queues the read-back as a follow-up job, which the camera worker runs right
// after the command, before the next one (so the camera sees the setter, then its getter).
// Its notifications come on the camera worker, inside Execute; the job runs there too.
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
  // Both must outlive the reader.
  CSettingsReader(CCamera& camera, const MainWindowRef& window);

  // After "ISO", "FLASH", "LSRC", "FOCUS", "CMODE", "RES", "BEEP" and "AUDIO" (whoever sent
  // them: a box, a key), queues a follow-up job: one getter call for that setting (two for
  // audio), whose answer the camera caches; then the window is told. Any other command queues
  // nothing, but "SET" and "STEP" of the camera's own setting that is the same thing ("iso",
  // "whitebalance": the table's `setting`) queue that command's read-back once they sent it.
  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override;
  void OnDownload(const DownloadEvent& /*event*/) override {}

 private:
  CCamera& camera_;
  const MainWindowRef& window_;
};

}  // namespace veltrop

#endif  // VELTROP_APP_SETTINGS_READER_H_
