// The preview picture of the main window: decoding the camera's preview bytes, and where the
// picture is drawn. It is drawn at its pixel size, whatever resolution its file names.
//
// Pure functions; any thread (the window uses them on its own).
#ifndef VELTROP_UI_PREVIEW_H_
#define VELTROP_UI_PREVIEW_H_

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>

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

}  // namespace veltrop::ui

#endif  // VELTROP_UI_PREVIEW_H_
