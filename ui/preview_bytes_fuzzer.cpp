// Feeds the preview's decoding and drawing (preview.h) the picture bytes a camera may send on
// the preview path (live view, the preview button) and the tether path (a saved picture shown),
// and checks: bytes that decode give a picture that is drawn inside the preview frame, within
// the band a new picture repaints, at least 1 x 1 and never larger than the frame.
//
// Input: the picture's bytes, in whatever format they claim to be.
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/preview.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The main window's client area and its preview frame's inside, as the dialog builds them.
constexpr int kClientWidth = 420;
const QRect kFrame(250, 8, 162, 122);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QImage picture = veltrop::ui::DecodePreview(data, size);
  if (picture.isNull()) return 0;
  veltrop::ui::CPreview preview;
  preview.SetFrame(kFrame);
  preview.SetPicture(picture);
  const QRect drawn = preview.Rect(kClientWidth);
  Require(!drawn.isEmpty());
  Require(kFrame.contains(drawn));
  const QRect band = preview.MarkBandUnerased(QRect(0, 0, kClientWidth, 300));
  Require(band.contains(drawn));
  QImage window(kClientWidth, 300, QImage::Format_RGB32);
  QPainter painter(&window);
  preview.Draw(painter, kClientWidth);
  return 0;
}
