// CTimeLapseControl (--desktop): a row below the window's controls to run a time-lapse without
// a key: the interval in seconds, the count (0: until stopped), "Start" and "Stop". Start posts
// "INTERVAL <seconds> [<count>]", Stop "INTERVAL 0"; the status line tells how it goes.
//
// Threads: the window thread.
#ifndef VELTROP_UI_TIME_LAPSE_CONTROL_H_
#define VELTROP_UI_TIME_LAPSE_CONTROL_H_

#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include <functional>
#include <string>

namespace veltrop::ui {

class CTimeLapseControl : public QWidget {
 public:
  using PostFn = std::function<void(std::string command)>;
  // Adds itself below what `dialog` holds, which grows by its height.
  CTimeLapseControl(QDialog& dialog, PostFn post);

  // The command Start posts with the values shown.
  std::string StartCommand() const;

 private:
  PostFn post_;
  QDoubleSpinBox interval_;
  QSpinBox count_;
  QPushButton start_;
  QPushButton stop_;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_TIME_LAPSE_CONTROL_H_
