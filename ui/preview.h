// The preview picture of the main window: decoding the camera's preview bytes, where the picture
// is drawn (at its pixel size, whatever resolution its file names) and which part of the window
// a new picture repaints without erasing.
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
#include <memory>

class QPainter;

namespace veltrop {
class CCamera;
}

namespace veltrop::ui {

// The largest preview the window reads from the camera. A size beyond it is taken for a broken
// answer rather than a picture.
inline constexpr int64_t kMaxPreviewBytes = int64_t{64} << 20;

// The distance of the picture from the client area's right edge (plus its width) and top.
inline constexpr int kPreviewRightMargin = 17;
inline constexpr int kPreviewTop = 10;

// A buffer for a preview of `size` bytes; nullptr when the size is 0 or less, above
// kMaxPreviewBytes, or the memory cannot be had.
std::unique_ptr<uint8_t[]> AllocatePreviewBuffer(int32_t size);

// The picture in `bytes`, whatever format they are in (recognised from the bytes themselves);
// a null image when they do not decode.
QImage DecodePreview(const uint8_t* bytes, size_t size);

// Where the picture is drawn in a client area `client_width` pixels wide: its top-left corner
// kPreviewRightMargin pixels plus its width left of the right edge, kPreviewTop below the top.
QRect PreviewTarget(QSize draw_size, int client_width);

// The band that a new preview repaints: the client area's last 180 pixel columns, from its top
// down to y = 200, widened to take in all of `picture` (where the new picture is drawn; empty
// when there is none), so a large picture is shown whole at once.
QRect PreviewBand(const QRect& client, const QRect& picture);

// The picture the window shows and the part of the window it asked to repaint without erasing.
class CPreview {
 public:
  // The picture (null: none).
  const QImage& picture() const { return picture_; }
  // Where Draw puts the picture in a client area `client_width` pixels wide; empty: nowhere.
  QRect Rect(int client_width) const;

  // Drops the picture.
  void Clear() { picture_ = QImage(); }

  // Replaces the picture with picture 0 as `camera` holds it now, size and bytes read in one go
  // (so a preview finishing in between cannot overrun the buffer). None when the size is
  // absurd, the memory cannot be had or the bytes do not decode; the previous one is gone
  // either way.
  void ReadFrom(CCamera& camera);

  // The band a new picture repaints in `client`; the window asks for it to be repainted without
  // erasing, so a smaller picture leaves the previous one's edges until the next erase.
  QRect MarkBandUnerased(const QRect& client);

  // At the start of painting `dirty`: whether the background must be erased first. Only a
  // repaint of marked bands alone leaves it as it was. Forgets the marks `dirty` covers.
  bool NeedsErase(const QRegion& dirty);

  // Draws the picture, if there is one, in a client area `client_width` pixels wide.
  void Draw(QPainter& painter, int client_width) const;

 private:
  QImage picture_;
  QRegion unerased_band_;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_PREVIEW_H_
