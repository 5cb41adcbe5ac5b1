#include "ui/focus_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/live_view_window.h"
#include "ui/test_application.h"

namespace veltrop::ui {
namespace {

// A frame dark on the left of column `edge` and light from it on, or a gentle ramp.
QImage Frame(int width, int height, int edge) {
  QImage frame(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = edge >= 0 ? (x < edge ? 20 : 220) : x % 256;  // the ramp: 1 a pixel
      frame.setPixel(x, y, qRgb(v, v, v));
    }
  }
  return frame;
}

int Marked(const QImage& peaking, int x, int y) { return qAlpha(peaking.pixel(x, y)) > 0; }

TEST(FocusViewTest, PeakingOutlinesASharpEdgeAndNothingSoft) {
  const QImage sharp = FocusPeaking(Frame(40, 10, 17));
  ASSERT_EQ(sharp.size(), QSize(40, 10));
  int marks = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 40; ++x) marks += Marked(sharp, x, y);
    EXPECT_TRUE(Marked(sharp, 16, y)) << y;  // the last dark column, against its right
  }
  EXPECT_EQ(marks, 10);
  const QImage soft = FocusPeaking(Frame(200, 10, -1));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 200; ++x) ASSERT_FALSE(Marked(soft, x, y)) << x << "," << y;
  }
  EXPECT_TRUE(FocusPeaking(QImage()).isNull());
}

// The window's one pass makes the same marks and counts as the two on their own.
TEST(FocusViewTest, TheOverlayMatchesPeakingAndTheHistogram) {
  const QImage frame = Frame(64, 8, 23);
  const FocusOverlay overlay = MakeFocusOverlay(frame, true, true);
  const QImage marks = FocusPeaking(frame);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 64; ++x) {
      EXPECT_EQ(overlay.shown.pixel(x, y) == qRgb(255, 40, 40), Marked(marks, x, y))
          << x << "," << y;
    }
  }
  EXPECT_EQ(overlay.counts, Histogram(frame));
  EXPECT_EQ(MakeFocusOverlay(frame, false, false).shown.cacheKey(), frame.cacheKey());  // as is
}

TEST(FocusViewTest, TheHistogramCountsEachBrightness) {
  const std::array<int, 256> counts = Histogram(Frame(40, 10, 17));
  EXPECT_EQ(counts[20], 170);
  EXPECT_EQ(counts[220], 230);
  QImage colours(2, 1, QImage::Format_RGB32);
  colours.setPixel(0, 0, qRgb(255, 0, 0));  // red is dark: 76 of 255
  colours.setPixel(1, 0, qRgb(0, 255, 0));  // green bright: 149
  const std::array<int, 256> luma = Histogram(colours);
  EXPECT_EQ(luma[76], 1);
  EXPECT_EQ(luma[149], 1);
}

TEST(FocusViewTest, TheZoomedPartStaysInsideThePicture) {
  const QSize size(640, 426);
  EXPECT_EQ(ZoomSource(size, 1, {10, 10}), QRect(0, 0, 640, 426));
  EXPECT_EQ(ZoomSource(size, 2, {320, 213}), QRect(160, 107, 320, 213));
  EXPECT_EQ(ZoomSource(size, 2, {0, 0}), QRect(0, 0, 320, 213));
  EXPECT_EQ(ZoomSource(size, 4, {639, 425}), QRect(480, 320, 160, 106));
  EXPECT_EQ(ZoomSource(size, 3, {320, 213}), QRect(214, 142, 213, 142));  // any factor works
}

// A click picks the point 2x and 4x enlarge; the picture fits the window as it is resized.
TEST(LiveViewWindowTest, AClickZoomsAtThatPointAndThePictureFitsTheWindow) {
  TestApplication();
  CLiveViewWindow window;
  window.resize(800, 600);
  window.show();
  window.ShowFrame(Frame(640, 426, 100));
  const QRect target = window.Target();
  ASSERT_FALSE(target.isEmpty());
  EXPECT_EQ(target.width() * 426 / 640, target.height());  // the aspect ratio kept
  // A click at a quarter across and down, at 1x: that point of the picture, and 2x there.
  QTest::mouseClick(&window, Qt::LeftButton, {},
                    target.topLeft() + QPoint(target.width() / 4, target.height() / 4));
  EXPECT_EQ(window.zoom(), 2);
  EXPECT_NEAR(window.centre().x(), 160, 2);
  EXPECT_NEAR(window.centre().y(), 106, 2);
  window.SetZoom(4);
  EXPECT_EQ(window.Source(), ZoomSource({640, 426}, 4, window.centre()));
  window.resize(1200, 500);
  EXPECT_GT(window.Target().height(), target.height() - 200);
  EXPECT_LE(window.Target().bottom(), window.height());
  // Peaking marks the picture drawn while ticked, and leaves it alone when not.
  const QRgb red = qRgb(255, 40, 40);
  EXPECT_NE(window.shown().pixel(99, 200), red);
  window.SetPeaking(true);
  EXPECT_EQ(window.shown().pixel(99, 200), red);
  EXPECT_NE(window.shown().pixel(300, 200), red);
  window.SetHistogram(true);
  window.ShowFrame(Frame(640, 426, 100));
  EXPECT_EQ(window.histogram()[20] + window.histogram()[220], 640 * 426);
  window.SetPeaking(false);
  EXPECT_NE(window.shown().pixel(99, 200), red);
}

}  // namespace
}  // namespace veltrop::ui
