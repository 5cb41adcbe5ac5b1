// CMainDlg: the program's only top-level window (dialog template 102). It shows the camera's
// identity and counts, the thirteen settings boxes, the command tree with "Prog", the camera
// buttons and five LEDs, and it is the MainWindowLink through which the workers blink LEDs and
// end the waiting dialog.
//
// Life: built by the start-up with the application's camera and receiver (borrowed, they must
// outlive the window) and the function that posts commands; initialised when it is first shown
// (so by exec()), which reads the camera, fills the window and lets the receiver worker start as
// its last step; ended by "Exit" (result Accepted), Esc or the close box (Rejected). When its run
// ends it stops the receiver worker.
//
// Threads: everything runs on the window thread, except BlinkLed and EndLearnDialog, which any
// thread may call; they are carried over to the window thread.
#ifndef VELTROP_UI_MAIN_DLG_H_
#define VELTROP_UI_MAIN_DLG_H_

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "receiver/ir_receiver.h"
#include "receiver/main_window_link.h"
#include "ui/settings_boxes.h"

class QTreeWidget;

namespace veltrop::ui {

class CLedIndicator;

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

  CMainDlg(CCamera& camera, CIrReceiver& receiver, PostCommandFn post_command,
           QWidget* parent = nullptr);
  ~CMainDlg() override;

  // Moves the eleven texts and the Prog flag in `direction`; texts travel as bytes (Latin-1).
  void DoDataExchange(Exchange direction);

  // 16 to 31 open the About box modally and return when it closes; others get the default
  // handling (kCloseCommand closes the window; the rest do nothing).
  void OnSysCommand(int command);

  // Runs the waiting dialog modally and returns its result: 1 when the user dismissed it, 0 when
  // EndLearnDialog(handle, 0) ended it. When it has opened, its handle is published to the
  // receiver (and reported through `handle`, if given), which puts the receiver worker into
  // learn mode; once this returns the handle is stale and EndLearnDialog ignores it.
  int RunLearnDialog(LearnDialogHandle* handle = nullptr);

  // Adds an item at the end of the command tree, with state image 1 and the next item id, and a
  // copy of `command` to the command table under that id.
  void AddCommandItem(const std::string& label, const std::string& command);
  // Empties the command table; the tree's items stay. Runs when the window's run ends.
  void ClearCommandTable();
  // The command the table holds for `item_id` (its low 16 bits), or nullptr.
  const std::string* CommandFor(uint32_t item_id) const;
  size_t command_table_size() const { return command_table_.size(); }
  QTreeWidget* CommandTree() const;

  // The learn handler, run by a double-click anywhere on the tree: with "Prog" ticked, learns
  // the next key for the current item (the one with the caret) through the waiting dialog and
  // marks the item, and the item whose command lost the key. Returns 0, for the tree's own
  // handling to go on. Returns at once while a learn is in progress.
  int OnDblclkTree();

  // The camera buttons.
  void OnTakePic();
  void OnDownloadAll();
  // Posts "TAKEP", waits 500 ms on the window thread, then reads and decodes picture 0 into the
  // preview picture (none when it cannot be read or does not decode) and repaints the band.
  void OnTakePreview();
  // The preview picture (null: none), and where the painting draws it (empty: nowhere).
  const QImage& preview() const { return preview_; }
  QRect PreviewRect() const;

  // MainWindowLink. Any thread.
  void BlinkLed(int led_id, uint32_t ms) override;
  void EndLearnDialog(LearnDialogHandle dialog, int result) override;

  // The LED with resource id `id`, or nullptr.
  CLedIndicator* Led(int id) const;

  Fields& fields() { return fields_; }
  const QIcon& app_icon() const { return app_icon_; }
  // The stand-in for the window's system menu, opened by the right mouse button.
  QMenu& system_menu() { return system_menu_; }
  bool initialised() const { return initialised_; }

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
  void OnOK();
  // The end of the window's run: stops the receiver worker. Runs once.
  void OnDestroy();
  void DefaultSysCommand(int command);
  void SetInformationFields();
  // Command tree: its look and state images; its 48 items; marking the item whose command lost a
  // newly learnt key.
  void SetUpTree();
  void AddCommandItems();
  void MarkDisplacedCommand(QTreeWidget& tree);
  void ConnectCameraButtons();
  void Post(std::string command);

  CCamera& camera_;
  CIrReceiver& receiver_;
  const PostCommandFn post_command_;
  Fields fields_;
  QIcon app_icon_;
  QMenu system_menu_;
  bool initialised_ = false;
  bool destroyed_ = false;
  // The waiting dialog that is open, and its handle; window thread only.
  QDialog* learn_dialog_ = nullptr;
  LearnDialogHandle learn_handle_ = kNoLearnDialog;
  LearnDialogHandle last_learn_handle_ = 0;
  // Command tree; window thread only.
  std::map<uint16_t, std::string> command_table_;  // low 16 bits of an item id -> command
  std::vector<QIcon> state_images_;
  int32_t learn_in_progress_ = 0;
  // Preview; window thread only.
  QImage preview_;
  QRegion unerased_band_;  // asked to be repainted without erasing
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_MAIN_DLG_H_
