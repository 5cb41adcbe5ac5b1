/*
 * Turns camera frames into focusing aids: edge marks, a brightness histogram and the rectangle to
 * enlarge for a zoomed view. Edges and histogram both rest on one integer brightness per pixel,
 * taken from an RGB32 copy of the frame. Marks can go on a transparent layer of their own or
 * straight onto the picture, where one pass over the rows also fills the histogram. The functions
 * keep no state between calls.
 */
#include "ui/focus_view.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace veltrop::ui {
namespace {

// The weights add up to 1000, so the result stays within 0 to 255 and can index the 256 histogram
// counts directly.
int Luma(QRgb p) { return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000; }

}  // namespace

QImage FocusPeaking(const QImage& frame, int threshold, QRgb colour) {
  if (frame.isNull()) return {};
  const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width(), h = rgb.height();
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  // One row of brightness ahead of the one looked at: each pixel against its right and lower
  // neighbours.
  std::vector<int> row(static_cast<size_t>(w)), below(static_cast<size_t>(w));
  const auto read = [&](int y, std::vector<int>& into) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) into[static_cast<size_t>(x)] = Luma(line[x]);
  };
  read(0, row);
  for (int y = 0; y < h; ++y) {
    if (y + 1 < h) read(y + 1, below);
    auto* mark = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int here = row[static_cast<size_t>(x)];
      const int right = x + 1 < w ? row[static_cast<size_t>(x + 1)] : here;
      const int down = y + 1 < h ? below[static_cast<size_t>(x)] : here;
      // With threshold 30, a pixel of 100 beside one of 130 is marked; the 130 is marked only if
      // its own right or lower neighbour differs enough. Past the last column or row a pixel is
      // compared with itself, giving 0.
      if (std::abs(here - right) >= threshold || std::abs(here - down) >= threshold) {
        // Full alpha keeps the colour valid in the premultiplied format, whatever alpha the caller
        // passed.
        mark[x] = colour | 0xFF000000u;
      }
    }
    // The row just read becomes the current one; the old buffer is overwritten by the next read.
    std::swap(row, below);
  }
  return out;
}

std::array<int, 256> Histogram(const QImage& frame) {
  std::array<int, 256> counts{};
  if (frame.isNull()) return counts;
  const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) ++counts[static_cast<size_t>(Luma(line[x]))];
  }
  return counts;
}

FocusOverlay MakeFocusOverlay(const QImage& frame, bool peaking, bool histogram, int threshold,
                              QRgb colour) {
  FocusOverlay overlay;
  if (frame.isNull() || (!peaking && !histogram)) {
    overlay.shown = frame;
    return overlay;
  }
  const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
  // Shares pixels with rgb until the first scanLine call detaches it, so brightness is still read
  // from unmarked pixels.
  overlay.shown = rgb;
  const int w = rgb.width(), h = rgb.height();
  std::vector<int> row(static_cast<size_t>(w)), below(static_cast<size_t>(w));
  const auto read = [&](int y, std::vector<int>& into) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const int luma = Luma(line[x]);
      into[static_cast<size_t>(x)] = luma;
      // Each row is read exactly once, so no pixel is counted twice.
      if (histogram) ++overlay.counts[static_cast<size_t>(luma)];
    }
  };
  read(0, row);
  for (int y = 0; y < h; ++y) {
    if (y + 1 < h) read(y + 1, below);
    if (peaking) {
      QRgb* mark = nullptr;  // the row is copied only when it has a mark
      for (int x = 0; x < w; ++x) {
        const int here = row[static_cast<size_t>(x)];
        const int right = x + 1 < w ? row[static_cast<size_t>(x + 1)] : here;
        const int down = y + 1 < h ? below[static_cast<size_t>(x)] : here;
        if (std::abs(here - right) >= threshold || std::abs(here - down) >= threshold) {
          if (mark == nullptr) mark = reinterpret_cast<QRgb*>(overlay.shown.scanLine(y));
          mark[x] = colour | 0xFF000000u;
        }
      }
    }
    std::swap(row, below);
  }
  return overlay;
}

QRect ZoomSource(QSize size, int zoom, QPoint centre) {
  zoom = std::max(1, zoom);
  const int w = std::max(1, size.width() / zoom), h = std::max(1, size.height() / zoom);
  // The rectangle is pushed back inside the frame: 640x480 at zoom 4 around (10, 470) gives
  // 160x120 at (0, 360). The inner max keeps the upper bound from falling below 0 for an empty
  // size.
  const int left = std::clamp(centre.x() - w / 2, 0, std::max(0, size.width() - w));
  const int top = std::clamp(centre.y() - h / 2, 0, std::max(0, size.height() - h));
  return QRect(left, top, w, h);
}

}  // namespace veltrop::ui
