// What the live view window draws over a frame to focus by: focus peaking (the edges in focus,
// outlined in a colour) and a histogram of the brightness, and where a zoomed view is cut out.
//
// Pure functions: any thread.
#ifndef VELTROP_UI_FOCUS_VIEW_H_
#define VELTROP_UI_FOCUS_VIEW_H_

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

namespace veltrop::ui {

// A picture of `frame`'s size, transparent but where the frame has a strong local contrast (a
// sharp edge: the brightness differs from a neighbour's by at least `threshold` of 255), which
// is `colour`. Null for a null frame.
QImage FocusPeaking(const QImage& frame, int threshold = 48, QRgb colour = qRgb(255, 40, 40));

// How many pixels of `frame` have each brightness (0 to 255; Rec. 601 luma).
std::array<int, 256> Histogram(const QImage& frame);

// One pass over `frame` for what the live view window shows: the frame with its sharp edges
// painted `colour` when `peaking` (the marks FocusPeaking makes, drawn into a copy of the frame,
// so the window draws one picture), and its histogram when `histogram`.
struct FocusOverlay {
  QImage shown;                   // the frame, marked or not
  std::array<int, 256> counts{};  // all 0 unless asked for
};
FocusOverlay MakeFocusOverlay(const QImage& frame, bool peaking, bool histogram, int threshold = 48,
                              QRgb colour = qRgb(255, 40, 40));

// The part of a picture of `size` shown at `zoom` (1, 2 or 4) around `centre` (a point of the
// picture): 1/zoom of each side, kept inside the picture.
QRect ZoomSource(QSize size, int zoom, QPoint centre);

}  // namespace veltrop::ui

#endif  // VELTROP_UI_FOCUS_VIEW_H_
