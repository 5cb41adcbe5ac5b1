// CMainDlg: the program's only top-level window (dialog template 102). It shows the camera's
// identity and counts, the thirteen settings boxes, the command tree with "Prog", the camera
// buttons and five LEDs, and it is the MainWindowLink through which the workers blink LEDs and
// end the waiting dialog.
//
// Life: built by the start-up with the application's camera and receiver, as the window sees them
// (camera_link.h, receiver_link.h; borrowed, they must outlive the window), the function that
// posts commands and what the command-line options add (WindowOptions); initialised when it is
// first shown (so by exec()), which has the camera worker read the camera, and once it is read
// fills the window's fields and lets the receiver worker start as its last step (the window
// never waits for the camera); ended by "Exit" or Ctrl+Q (result Accepted) or the close box
// (Rejected), never by Return or Esc (window_keys.h). When its run ends it stops the receiver
// worker.
//
// Its pieces: the window owns the command tree's state (CCommandTree, command_tree.h), the
// camera buttons (CCameraButtons, camera_buttons.h) and the preview picture (CPreview,
// preview.h); it routes the tree's double-click and its own painting to them. With
// --remember-keys it also owns the key list (CKeyList, keys_dlg.h): "Keys..." in its menu and
// "Forget key" in the tree's.
//
// Threads: everything runs on the window thread, except BlinkLed, EndLearnDialog, ShowStatus and
// ShowCameraSettings, which any thread may call; they are carried over to the window thread. The
// window never calls the camera library while it runs: the preview's bytes come from the camera
// worker through the camera's preview sink, queued to the window thread (the window sets the sink
// when it is built and clears it when it is destroyed, so the camera must outlive it). The
// camera's state at initialisation is read by the camera worker (RefreshAll), before any command
// the window can post.
#ifndef VELTROP_UI_MAIN_DLG_H_
#define VELTROP_UI_MAIN_DLG_H_

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ui/camera_buttons.h"
#include "ui/camera_link.h"
#include "ui/camera_settings_feature.h"
#include "ui/command_tree.h"
#include "ui/dialog_builder.h"
#include "ui/keys_dlg.h"
#include "ui/live_view_window.h"
#include "ui/preview.h"
#include "ui/preview_feed.h"
#include "ui/receiver_link.h"
#include "ui/settings_boxes.h"
#include "ui/status_line.h"
#include "ui/value_texts.h"
#include "ui/window_mailbox.h"
#include "window_link/main_window_link.h"

namespace veltrop::ui {

class CLedIndicator;

// What the command-line options add to the window; the defaults add nothing. (Every member has
// an initialiser, so that a designated initialiser may name only some.)
struct WindowOptions {
  // --show-progress: a status line below the controls, which ShowStatus then feeds.
  bool status_line = false;
  // Asked when the window is closed while its status line shows a download running: the
  // download is to stop at the next picture. The window stays, says so, and closes once the
  // download has told its end (or when it is closed a second time). Empty: closing never waits.
  std::function<void()> stop_download = {};
  // --readable-values: how the numbers are written, and whether a failed setting read shows no
  // selection.
  ValueStyle value_style = {};
  // --edit-settings: the settings boxes that a command can change are enabled and post it when
  // the user chooses a row (settings_boxes.h); ShowCameraSettings then shows what the camera
  // read back.
  bool edit_settings = false;
  // --remember-keys: the commands that have a key at start; their items show state image 2.
  std::set<std::string> bound_commands = {};
  // --remember-keys: "Keys..." beside About and "Forget key" in the tree's menu (keys_dlg.h);
  // it unbinds a key wherever it is kept. Empty: no key list.
  CKeyList::ForgetFn forget_key = {};
  // --desktop: a visible "Menu" button that opens the window's menu (otherwise opened by a
  // right-click, the Menu key or Shift+F10).
  bool menu_button = false;
  // Told in a notice (ShowNotice) once the window runs, when not empty: what went wrong loading
  // the remembered keys.
  std::string notice = {};
  // --desktop: a time-lapse row below the controls (time_lapse_control.h).
  bool time_lapse_control = false;
  // --live-view: "Live view window" in the window's menu (live_view_window.h); --focus-view
  // opens it at start with focus peaking and the histogram on.
  bool live_view_window = false;
  bool focus_view = false;
  // --download-dir or --desktop: the folder "Directory:" shows, in the locale's encoding (empty:
  // the field stays empty).
  std::string directory = {};
  // --show-progress: the count fields follow the camera's cached counts whenever they change
  // (ShowCameraCounts), not only at the buttons' clicks.
  bool follow_counts = false;
  // --readable-values or --edit-settings: the resolution box shows the camera's own image size
  // where no row has it (own_image_size.h), read through the camera link after each filling.
  bool camera_image_size = false;
};

class CMainDlg : public QDialog, public MainWindowLink {
  Q_OBJECT

 public:
  // The texts and the flag that the data exchange moves between the window and its controls.
  struct Fields {
    std::string id;            // 1023
    std::string frames_taken;  // 1025
    std::string battery;       // 1030
    std::string camera_type;   // 1049, beside "Ver:"
    std::string version;       // 1048, beside "Type:"
    std::string serial;        // 1050
    std::string memory_left;   // 1051
    std::string maker;         // 1052
    std::string focal_length;  // 1083
    std::string frames_left;   // 1026
    std::string directory;     // 1068
    int32_t prog = 0;          // 1014: 0 clear, 1 ticked
  };

  enum class Exchange {
    kPush,  // fields to controls
    kPull,  // controls to fields
  };

  // The system command that opens the About box (any of 16 to 31 does), and the one that
  // closes the window.
  static constexpr int kAboutBoxCommand = 16;
  static constexpr int kCloseCommand = 0xF060;
  // The one that opens the "Keys..." dialog (--remember-keys).
  static constexpr int kKeysCommand = 32;

  CMainDlg(CameraLink& camera, ReceiverLink& receiver, PostCommandFn post_command,
           WindowOptions options = {}, QWidget* parent = nullptr);
  ~CMainDlg() override;

  // Moves the eleven texts and the Prog flag in `direction`; texts travel as bytes (Latin-1).
  void DoDataExchange(Exchange direction);

  // 16 to 31 open the About box modally and return when it closes; others get the default
  // handling (kCloseCommand closes the window; the rest do nothing).
  void OnSysCommand(int command);
  // Shows the live view window, made at its first opening.
  void OpenLiveViewWindow();

  // Runs the waiting dialog modally and returns its result: 1 when the user dismissed it, 0 when
  // EndLearnDialog(handle, 0) ended it. When it has opened, its handle is published to the
  // receiver (and reported through `handle`, if given), which puts the receiver worker into
  // learn mode; once this returns the handle is stale and EndLearnDialog ignores it.
  int RunLearnDialog(LearnDialogHandle* handle = nullptr);

  // The window's parts, which it owns: the command tree's state, the camera buttons and the
  // preview picture. Window thread only.
  CCommandTree& command_tree() { return command_tree_; }
  const CCommandTree& command_tree() const { return command_tree_; }
  CCameraButtons& camera_buttons() { return camera_buttons_; }
  const CPreview& preview() const { return preview_; }
  // Where the painting draws the preview picture (empty: nowhere).
  QRect PreviewRect() const { return preview_.Rect(width()); }

  // What the command-line options added (WindowOptions).
  CStatusLine* status_line() const { return status_line_; }  // none without a status line
  const ValueStyle& value_style() const { return options_.value_style; }
  CKeyList* key_list() const { return key_list_.get(); }  // none without forget_key
  // Tells `text` in a message box that does not block the window, once the window runs; a
  // later notice while the box is open replaces its text. Window thread.
  void ShowNotice(const std::string& text);
  // The same under the box's title `title`.
  void ShowNotice(const std::string& text, const QString& title);

  // MainWindowLink. Any thread.
  void BlinkLed(int led_id, uint32_t ms) override;
  void EndLearnDialog(LearnDialogHandle dialog, int result) override;
  void ShowStatus(const StatusReport& report) override;
  // With --edit-settings, fills the settings boxes anew from the camera's cached state (a
  // snapshot: no library call, no waiting); otherwise nothing.
  void ShowCameraSettings() override;
  // With follow_counts, rewrites "Frames taken:" and "Frames left:" from the camera's cached
  // counts (no library call); otherwise nothing.
  void ShowCameraCounts() override;

  // The LED with resource id `id`, or nullptr.
  CLedIndicator* Led(int id) const;

  Fields& fields() { return fields_; }
  const QIcon& app_icon() const { return app_icon_; }
  // The stand-in for the window's system menu, opened by the right mouse button, the Menu key,
  // Shift+F10 and (with WindowOptions::menu_button) the "Menu" button.
  QMenu& system_menu() { return system_menu_; }
  bool initialised() const { return initialised_; }
  // The camera's first read has been shown (its fields filled, the receiver started).
  bool camera_read() const { return camera_read_; }

  // Shows the window and returns its result when it ends, as QDialog::exec() does, but leaves
  // it an ordinary top-level window: not modal, not a dialog of another window.
  int exec() override;
  void setVisible(bool visible) override;
  void done(int result) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Minimised: the application icon, centred. Otherwise the preview picture, then the controls.
  void paintEvent(QPaintEvent* event) override;

 private:
  bool OnInitDialog();
  // The camera's state is read (or there is no camera to read): fills the fields and the
  // settings boxes, then lets the receiver worker start.
  void OnCameraRead();
  // True when closing must wait for a running download (see WindowOptions::stop_download).
  bool DeferCloseForDownload(int result);
  void OnOK();
  // The end of the window's run: stops the receiver worker. Runs once.
  void OnDestroy();
  void DefaultSysCommand(int command);
  // The Menu key or Shift+F10: the menu a right-click there would open, at `at` (global).
  void OpenMenuFromKeyboard(QPoint at);
  void SetInformationFields();
  // What the settings boxes show: the camera's cached settings and ports, and the receiver's.
  SettingsValues CurrentSettings() const;
  void Post(std::string command);
  // With camera_image_size, when the camera's resolution read failed (a size no row has): asks
  // the camera link for the camera's own settings and shows its image size once they come back
  // (queued to the window thread).
  void ReadOwnImageSize();
  // Adds what options_ asks for; the constructor's last step.
  void ApplyOptions();
  // The workers' requests wait in mailbox_; one queued delivery at a time carries them over.
  void QueueMailDelivery();
  void DeliverMail();

  DialogUnits units_{};  // of the window's font, for controls the options add
  CameraLink& camera_;
  ReceiverLink& receiver_;
  const PostCommandFn post_command_;
  const WindowOptions options_;
  Fields fields_;
  QIcon app_icon_;
  QMenu system_menu_;
  bool initialised_ = false;
  bool camera_read_ = false;
  bool destroyed_ = false;
  // The waiting dialog that is open, and its handle; window thread only.
  QDialog* learn_dialog_ = nullptr;
  LearnDialogHandle learn_handle_ = kNoLearnDialog;
  LearnDialogHandle last_learn_handle_ = 0;
  CPreview preview_;
  CCommandTree command_tree_;
  CCameraButtons camera_buttons_;
  CPreviewFeed preview_feed_;  // see the camera's preview sink
  // The options' additions; window thread only.
  CStatusLine* status_line_ = nullptr;  // a child; none without --show-progress
  // Opened from the menu or at start (--focus-view); a top-level window the main window owns.
  std::unique_ptr<CLiveViewWindow> live_view_window_;
  std::unique_ptr<CKeyList> key_list_;  // none without --remember-keys
  // --edit-settings: the camera's own settings (panel and tree branch); a child of the window.
  CCameraSettingsFeature* camera_settings_ = nullptr;
  QPointer<QMessageBox> notice_;
  bool closing_after_download_ = false;
  int close_result_ = 0;
  WindowMailbox mailbox_;  // what the workers asked and the window has not done yet
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_MAIN_DLG_H_
