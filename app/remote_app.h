// The application: start-up checks, the main phase with its three workers, and the end.
//
// InitInstance runs on the window thread. When the socket layer cannot start it shows that
// message and returns before anything exists. Otherwise it creates the interface queue, the camera
// layer and the receiver (which probes COM1 at once), shows one message box and returns when the
// camera library is not bound or the camera does not answer, and otherwise runs the main window
// until the user closes it. Every worker is stopped and joined before the window, the receiver
// and the camera are destroyed, so no worker outlives what it touches.
//
// Options (options.h) change only what they name: with --remember-keys the key map is loaded
// before the receiver worker starts and saved after every learn that changes it and every key
// forgotten from the window; with
// --download-dir the camera saves there; with --show-progress or --verbose the camera's work is
// reported (status_reporter.h); with --edit-settings the settings boxes send commands and show the
// settings the camera reads back after each (settings_reader.h); with --live-view the camera worker
// refreshes the preview between commands while the window is on screen (routing/live_view.h).
// With no options the program runs as it always has.
#ifndef VELTROP_APP_REMOTE_APP_H_
#define VELTROP_APP_REMOTE_APP_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/key_saver.h"
#include "app/key_source_status.h"
#include "app/options.h"
#include "camera/camera.h"
#include "platform/mutex.h"
#include "receiver/ir_receiver.h"
#include "receiver/key_store.h"
#include "routing/interface_queue.h"
#include "window_link/main_window_link.h"

namespace veltrop {

namespace ui {
class CMainDlg;
}

class CRemoteApp {
 public:
  // How a start-up failure is told to the user: a modal box with an OK button.
  using MessageBoxFn = std::function<void(const std::string& text)>;

  CRemoteApp();
  ~CRemoteApp();
  CRemoteApp(const CRemoteApp&) = delete;
  CRemoteApp& operator=(const CRemoteApp&) = delete;

  // The command line's options; call before InitInstance. A download folder marked
  // download_dir_after_connect is prepared (PrepareOptions) once the camera has connected; one
  // that cannot be used then fails the start like the camera checks do.
  void SetOptions(const Options& options) { options_ = options; }

  // Start-up and, when it passes, the whole main phase. Always false: the program ends when it
  // returns. Window thread; a QApplication must exist.
  bool InitInstance();

  // The texts of the start-up failures.
  static const char* const kLibraryMessage;
  static const char* const kConnectMessage;

  // For tests: replaces the message box; and a hook run on the window thread once the main
  // window's modal run has begun, so the window is shown (tests drive or close it from there).
  void SetMessageBoxForTesting(MessageBoxFn show) { message_box_ = std::move(show); }
  void SetMainWindowHookForTesting(std::function<void(ui::CMainDlg&)> hook) {
    main_window_hook_ = std::move(hook);
  }
  // For tests: the module the camera layer binds instead of "Olcamapi.dll".
  void SetCameraLibraryForTesting(std::string module_name) {
    camera_library_ = std::move(module_name);
  }

  // True once a start-up check failed and its message was shown: the program then ends with a
  // non-zero exit code, so that a script starting it learns of the failure.
  bool start_up_failed() const { return start_up_failed_; }

  CCamera* camera() const { return camera_.get(); }
  CIrReceiver* receiver() const { return receiver_.get(); }
  InterfaceQueue* interface_queue() const { return interface_queue_.get(); }

 private:
  void RunMainPhase();
  // --remember-keys: the key map from the key file, before the receiver worker starts.
  // --set and --list-settings, once the camera has connected; false when the start ends here
  // with a problem (told on stderr).
  bool StartSettings();
  void LoadKeys();
  enum KeyChange : unsigned { kLearnt = 1, kForgotten = 2 };
  // After a learn that changed the map (receiver worker) or a key forgotten (window thread): asks
  // the key saver for a save, which returns at once.
  void SaveKeys(KeyChange change);
  // On the key saver's thread: the key file rewritten with the receiver's map as it is now, or
  // the failure told for each of `changes` (the map in memory stays as changed).
  void WriteKeys(unsigned changes) EXCLUDES(save_lock_);
  // The window's "Forget": unbinds `code` in the receiver, then saves. Window thread.
  bool ForgetKey(const std::string& code);
  // A problem with the key file, on stderr and in the window. Any thread.
  void TellKeyProblem(const std::string& text);
  // Live view has stopped on a frame the camera refused with `result`: told once, on stderr
  // and on the status line. Camera worker.
  void TellNoPreview(int32_t result);

  // Shows a start-up failure and remembers it.
  void Fail(const std::string& text);

  MessageBoxFn message_box_;
  bool start_up_failed_ = false;
  std::function<void(ui::CMainDlg&)> main_window_hook_;
  std::string camera_library_{CCamera::kLibraryName};
  Options options_;
  std::unique_ptr<KeyStore> key_store_;  // with --remember-keys; used under save_lock_
  // One save at a time: the worker's after a learn, the window's after a forget.
  platform::Mutex save_lock_;
  std::string key_load_problem_;  // told once the window is up; "" for none
  std::string port_problem_;      // why COM1 gave no receiver; "" when it did

  // Told of lircd's news by the receiver, so released after it.
  std::unique_ptr<CKeySourceStatus> key_sources_;
  // Released in the reverse of this order: receiver, camera, interface queue.
  std::unique_ptr<InterfaceQueue> interface_queue_;
  std::unique_ptr<CCamera> camera_;
  std::unique_ptr<CIrReceiver> receiver_;
  MainWindowRef main_window_;  // the application's main-window reference
  // With --remember-keys; ends before the receiver and the key store it uses.
  std::unique_ptr<CKeySaver> key_saver_;
};

}  // namespace veltrop

#endif  // VELTROP_APP_REMOTE_APP_H_
