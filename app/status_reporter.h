// CStatusReporter: tells what the camera worker does, for --show-progress and --verbose. It
// turns each command's outcome and each download step into a sentence, logs it (veltrop.command,
// veltrop.download) and hands it to the window's status line through the window link, which
// queues it to the window thread: the camera worker never waits for the window.
//
// A command's outcome is told from a follow-up job (the camera's state read when it runs), so that
// it follows any read-back that a listener before it queued for the same command: the outcome
// then tells the setting the camera holds, after the window was asked to show it.
//
// Threads: the listener calls and the jobs come on the camera worker; LogReceiverState on the
// start-up thread.
#ifndef VELTROP_APP_STATUS_REPORTER_H_
#define VELTROP_APP_STATUS_REPORTER_H_

#include <string>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "receiver/ir_receiver.h"
#include "window_link/main_window_link.h"

namespace veltrop {

class CStatusReporter : public CameraObserver {
 public:
  // `camera` is read right after each command (on the camera worker); `folder` is the download
  // folder as the user is told it; without `to_window` the reports are only logged.
  CStatusReporter(CCamera& camera, const MainWindowRef& window, std::string folder, bool to_window);

  void OnCommandDone(const std::string& command, std::optional<int32_t> result) override;
  void OnDownload(const DownloadEvent& event) override;
  void OnTethered(const TetherEvent& event) override;
  void OnTimeLapse(const TimeLapseEvent& event) override;
  void OnBracket(const BracketEvent& event) override;

 private:
  CCamera& camera_;

  // The outcome of `command`, told now.
  void TellCommand(const std::string& command, std::optional<int32_t> result);
  const MainWindowRef& window_;
  const std::string folder_;
  const bool to_window_;
};

// Logs (veltrop.receiver) which port the receiver answered on, or why none did: its status
// text and last error, and for a port that exists but cannot be opened whether it is held by
// another program or closed to this user, with the way into the group that may open it.
void LogReceiverState(const CIrReceiver& receiver, int com_port);

}  // namespace veltrop

#endif  // VELTROP_APP_STATUS_REPORTER_H_
