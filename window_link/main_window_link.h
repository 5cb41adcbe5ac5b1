// What the workers may ask of the main window, without knowing the window toolkit.
//
// The main window implements MainWindowLink; each request is carried over to the window thread
// and returns at once, so any thread may call. The workers reach the window through a
// MainWindowRef, which the application points at the window before it starts them and clears
// (after joining them) before the window is destroyed; a request through an empty reference does
// nothing.
#ifndef VELTROP_WINDOW_LINK_MAIN_WINDOW_LINK_H_
#define VELTROP_WINDOW_LINK_MAIN_WINDOW_LINK_H_

#include <atomic>
#include <cstdint>
#include <string>

namespace veltrop {

// Identifies one opening of the waiting dialog. kNoLearnDialog: no dialog is open.
using LearnDialogHandle = intptr_t;
inline constexpr LearnDialogHandle kNoLearnDialog = -1;

// Ids of the LEDs that workers blink.
inline constexpr int kReceiverLedId = 1039;
inline constexpr int kCameraLedId = 1042;

// A line for the window's status line (--show-progress).
struct StatusReport {
  enum class Kind {
    kProgress,  // a download runs: `done` of `total` saved, `picture` the one being saved
    kResult,    // stays until the next report (a download's end, a problem to tell)
    kBrief,     // a command's outcome, shown for a few seconds
    kNotice,    // a problem to tell: as a result, or in a message box without a status line
  };
  Kind kind = Kind::kBrief;
  int done = 0;
  int total = 0;
  int picture = 0;
  std::string text;      // for kProgress, "" keeps the text shown
  bool problem = false;  // kResult: a failure, whose whole text must be seen without hovering
};

class MainWindowLink {
 public:
  virtual ~MainWindowLink() = default;
  // Lights LED `led_id` now and turns it dark after `ms` milliseconds.
  virtual void BlinkLed(int led_id, uint32_t ms) = 0;
  // Ends the waiting dialog `dialog` with `result`, if that dialog is still open; a dialog that
  // has already ended (or a later one) is left alone.
  virtual void EndLearnDialog(LearnDialogHandle dialog, int result) = 0;
  // Shows `report` on the status line; a window without one ignores it.
  virtual void ShowStatus(const StatusReport& report) { (void)report; }
  // The camera's settings have just been read back (--edit-settings): the settings boxes are to
  // show the camera's cached state as it is now. A window without editable boxes ignores it.
  virtual void ShowCameraSettings() {}
  // The camera's counts in its cache have changed (a picture taken or saved by tethering, a
  // download's end): a window whose count fields follow the camera shows them now; others
  // ignore it.
  virtual void ShowCameraCounts() {}
};

class MainWindowRef {
 public:
  void Set(MainWindowLink* window) { window_.store(window, std::memory_order_release); }
  MainWindowLink* Get() const { return window_.load(std::memory_order_acquire); }

  void BlinkLed(int led_id, uint32_t ms) const {
    if (MainWindowLink* w = Get()) w->BlinkLed(led_id, ms);
  }
  void EndLearnDialog(LearnDialogHandle dialog, int result) const {
    if (MainWindowLink* w = Get()) w->EndLearnDialog(dialog, result);
  }
  void ShowStatus(const StatusReport& report) const {
    if (MainWindowLink* w = Get()) w->ShowStatus(report);
  }
  void ShowCameraSettings() const {
    if (MainWindowLink* w = Get()) w->ShowCameraSettings();
  }
  void ShowCameraCounts() const {
    if (MainWindowLink* w = Get()) w->ShowCameraCounts();
  }

 private:
  std::atomic<MainWindowLink*> window_{nullptr};
};

}  // namespace veltrop

#endif  // VELTROP_WINDOW_LINK_MAIN_WINDOW_LINK_H_
