// The preview picture of the main window: decoding the camera's preview bytes, where the picture
// is drawn and which part of the window a new picture repaints without erasing.
//
// A picture is drawn at its pixel size (whatever resolution its file names), its top-left corner
// kPreviewRightMargin pixels plus its width left of the client's right edge and kPreviewTop below
// the top. A picture that would reach outside the preview frame's inside is drawn scaled down
// instead, keeping its aspect ratio, with its top-right corner at that same place, so that a
// camera's large preview never covers the window's controls.
//
// CPreview is owned by the main window and used on the window thread only; the free functions
// are pure and may be called from any thread.
#ifndef VELTROP_UI_PREVIEW_H_
#define VELTROP_UI_PREVIEW_H_

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace veltrop::ui {

// The distance of the picture from the client area's right edge (plus its width) and top.
inline constexpr int kPreviewRightMargin = 17;
inline constexpr int kPreviewTop = 10;

// The picture in `bytes`, whatever format they are in (recognised from the bytes themselves);
// a null image when they do not decode.
QImage DecodePreview(const uint8_t* bytes, size_t size);

// Where a picture of `draw_size` is drawn in a client area `client_width` pixels wide: its
// top-left corner kPreviewRightMargin pixels plus its width left of the right edge, kPreviewTop
// below the top.
QRect PreviewTarget(QSize draw_size, int client_width);

// The size a picture of `size` is drawn at: its own when it fits into `frame` (the inside of the
// preview frame, client coordinates; an empty one limits nothing) at its place, otherwise the
// largest size of the same aspect ratio that does (at least 1 x 1).
QSize PreviewDrawSize(QSize size, const QRect& frame, int client_width);

// The band that a new preview repaints: the client area's last 180 pixel columns, from its top
// down to y = 200, widened to take in all of `picture` (where the new picture is drawn; empty
// when there is none), so a large picture is shown whole at once.
QRect PreviewBand(const QRect& client, const QRect& picture);

// The picture the window shows and the part of the window it asked to repaint without erasing.
class CPreview {
 public:
  // The picture as decoded (null: none).
  const QImage& picture() const { return picture_; }
  // The inside of the preview frame, in client coordinates; a picture is drawn within it.
  void SetFrame(const QRect& frame) { frame_ = frame; }
  const QRect& frame() const { return frame_; }
  // Where Draw puts the picture in a client area `client_width` pixels wide; empty: nowhere.
  QRect Rect(int client_width) const;

  // Drops the picture.
  void Clear() { SetPicture(QImage()); }
  // Replaces the picture with the one `bytes` hold (none when they are empty or do not decode);
  // the previous one is gone either way.
  void SetBytes(const std::vector<uint8_t>& bytes);
  void SetPicture(QImage picture);

  // The band a new picture repaints in `client`, within the frame's inside (when there is a
  // frame); the window asks for it to be repainted without erasing, so a smaller picture leaves
  // the previous one's edges until the next erase. Nothing outside the frame is repainted.
  QRect MarkBandUnerased(const QRect& client);

  // At the start of painting `dirty`: whether the background must be erased first. Only a
  // repaint of marked bands alone leaves it as it was. Forgets the marks `dirty` covers.
  bool NeedsErase(const QRegion& dirty);

  // Draws the picture, if there is one, in a client area `client_width` pixels wide.
  void Draw(QPainter& painter, int client_width) const;

 private:
  QImage picture_;
  QRect frame_;
  // The picture smoothly scaled to the size it was last drawn at, when that is not its own.
  mutable QImage scaled_;
  QRegion unerased_band_;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_PREVIEW_H_
