// The preview picture of the main window: decoding the camera's preview bytes, and where and how
// large the picture is drawn.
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

// The picture's size in units of 0.01 mm, from its resolution; nothing (an empty size) when the
// decoder did not learn a resolution from the bytes.
QSize PhysicalSize(const QImage& picture);

// The size the picture is drawn at on a screen of `dpi_x` by `dpi_y` logical pixels per inch:
// its physical size converted and rounded to the nearest pixel, or its pixel size when it has no
// physical size.
QSize DrawSize(const QImage& picture, int dpi_x, int dpi_y);

// Where the picture is drawn in a client area `client_width` pixels wide: its top-left corner
// kPreviewRightMargin pixels plus its width left of the right edge, kPreviewTop below the top.
QRect PreviewTarget(QSize draw_size, int client_width);

// The band that a new preview repaints: the client area's last 180 pixel columns, from its top
// down to y = 200.
QRect PreviewBand(const QRect& client);

}  // namespace veltrop::ui

#endif  // VELTROP_UI_PREVIEW_H_
