// CLiveViewWindow: live view in a window of its own, resizable, big enough to focus by. Each frame
// is drawn to fit the window; a click picks the point that zoom 2x and 4x enlarge (1x shows it
// all); focus peaking outlines the sharp edges and a histogram shows the brightness, each when
// ticked. The overlays are computed once per frame, when it arrives, never per paint.
//
// Threads: the window thread; ShowFrame gets the pictures the preview feed hands over there.
#ifndef VELTROP_UI_LIVE_VIEW_WINDOW_H_
#define VELTROP_UI_LIVE_VIEW_WINDOW_H_

#include <QCheckBox>
#include <QImage>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <array>

namespace veltrop::ui {

class CLiveViewWindow : public QWidget {
 public:
  explicit CLiveViewWindow(QWidget* parent = nullptr);

  void ShowFrame(const QImage& frame);
  // 1, 2 or 4; anything else is taken for 1.
  void SetZoom(int zoom);
  int zoom() const { return zoom_; }
  // The point of the picture that a zoom enlarges.
  QPoint centre() const { return centre_; }
  void SetPeaking(bool on) { peaking_box_.setChecked(on); }
  void SetHistogram(bool on) { histogram_box_.setChecked(on); }
  // The part of the frame drawn now, in the frame's pixels (empty without a frame).
  QRect Source() const;
  // Where the picture is drawn in the window.
  QRect Target() const;
  // The frame as drawn: with the peaking marks while that is ticked.
  const QImage& shown() const { return shown_; }
  const std::array<int, 256>& histogram() const { return histogram_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Recompute();

  QImage frame_;
  QImage shown_;  // frame_, marked while peaking is on
  std::array<int, 256> histogram_{};
  int zoom_ = 1;
  QPoint centre_;
  QPushButton zoom1_, zoom2_, zoom4_;
  QCheckBox peaking_box_, histogram_box_;
  QWidget* bar_ = nullptr;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_LIVE_VIEW_WINDOW_H_
