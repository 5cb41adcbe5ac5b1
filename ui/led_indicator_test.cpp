#include "ui/led_indicator.h"

#include <QPainter>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "resources/image_paths.h"
#include "ui/test_application.h"

namespace veltrop::ui {
namespace {

constexpr QRgb kMagenta = 0xFFFF00FF;

// A parent that paints a different colour at every pixel, so that a pixel the LED leaves alone
// can be told from one it draws.
class PatternParent : public QWidget {
 public:
  PatternParent() { resize(64, 64); }
  static QRgb Pattern(int x, int y) { return qRgb(4 * x + 1, 4 * y + 2, (x * 7 + y * 13) % 256); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_RGB32);
    for (int y = 0; y < height(); ++y) {
      for (int x = 0; x < width(); ++x) image.setPixel(x, y, Pattern(x, y));
    }
    QPainter(this).drawImage(0, 0, image);
  }
};

QImage Sheet() {
  return QImage(QString::fromLatin1(resources::kLedSheetPath))
      .convertToFormat(QImage::Format_RGB32);
}

// Checks that the LED at `led_pos` in `grab` shows cell (x0, y0) of the sheet at `cell_pos`
// within the LED, with the parent's pattern under every magenta pixel and around the cell.
void ExpectCellOverPattern(const QImage& grab, QPoint led_pos, QSize led_size, QPoint cell_pos,
                           int x0, int y0) {
  const QImage sheet = Sheet();
  for (int y = 0; y < led_size.height(); ++y) {
    for (int x = 0; x < led_size.width(); ++x) {
      const int gx = led_pos.x() + x, gy = led_pos.y() + y;
      const int cx = x - cell_pos.x(), cy = y - cell_pos.y();
      QRgb want = PatternParent::Pattern(gx, gy);
      if (cx >= 0 && cx < 16 && cy >= 0 && cy < 16) {
        const QRgb cell = sheet.pixel(x0 + cx, y0 + cy);
        if (cell != kMagenta) want = cell;
      }
      ASSERT_EQ(grab.pixel(gx, gy), want) << "LED pixel (" << x << "," << y << ")";
    }
  }
}

class LedTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
};

TEST_F(LedTest, CellPositionCentresWhenBothSidesReachSixteen) {
  struct Case {
    QSize client;
    QPoint want;
  };
  const Case cases[] = {
      {{16, 16}, {0, 0}}, {{22, 19}, {3, 1}}, {{23, 18}, {3, 1}},    {{15, 40}, {0, 0}},
      {{40, 15}, {0, 0}}, {{15, 15}, {0, 0}}, {{48, 100}, {16, 42}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLedIndicator::CellPosition(c.client), c.want)
        << c.client.width() << "x" << c.client.height();
  }
}

TEST_F(LedTest, StartsOnTheLitRedCircularCell) {
  PatternParent parent;
  auto* led = new CLedIndicator(&parent);
  led->setGeometry(10, 10, 16, 16);
  ExpectCellOverPattern(parent.grab().toImage().convertToFormat(QImage::Format_RGB32), {10, 10},
                        {16, 16}, {0, 0}, 0, 0);
}

TEST_F(LedTest, SetStateShowsTheChosenCellAndLeavesTheBackgroundUnderMagenta) {
  struct Case {
    QSize size;
    int32_t offset, column, base;
    QPoint cell_pos;
  };
  const Case cases[] = {
      {{16, 16}, 16, 2, 64, {0, 0}},  // grey green square
      {{22, 19}, 16, 2, 64, {3, 1}},  // centred
      {{15, 30}, 0, 2, 64, {0, 0}},   // too narrow: top left, clipped on the right
      {{20, 20}, 48, 1, 0, {2, 2}},   // dark blue circle
      {{16, 16}, 32, 0, 64, {0, 0}},  // lit yellow square
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " state "
                                    << c.offset << "," << c.column << "," << c.base);
    PatternParent parent;
    auto* led = new CLedIndicator(&parent);
    led->setGeometry(QRect(QPoint(7, 5), c.size));
    led->SetState(c.offset, c.column, c.base);
    EXPECT_EQ(led->row_offset(), c.offset);
    EXPECT_EQ(led->column(), c.column);
    EXPECT_EQ(led->row_base(), c.base);
    const QImage grab = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ExpectCellOverPattern(grab, {7, 5}, c.size, c.cell_pos, 16 * c.column, c.offset + c.base);
  }
}

TEST_F(LedTest, GreyGreenSquareMatchesItsCellOfTheSheetPixelForPixel) {
  QWidget parent;
  parent.resize(40, 40);
  QPalette p = parent.palette();
  p.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
  parent.setPalette(p);
  parent.setAutoFillBackground(true);
  auto* led = new CLedIndicator(&parent);
  led->setGeometry(4, 4, 16, 16);
  led->SetState(16, 2, 64);
  const QImage grab = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage sheet = Sheet();
  int magenta = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const QRgb cell = sheet.pixel(32 + x, 80 + y);
      magenta += cell == kMagenta;
      EXPECT_EQ(grab.pixel(4 + x, 4 + y), cell == kMagenta ? 0xFF123456 : cell) << x << "," << y;
    }
  }
  EXPECT_GT(magenta, 0);
  EXPECT_EQ(grab.pixel(4 + 8, 4 + 8), 0xFF808080u);
}

// Records the timer events the LED receives, in order with other marks.
class TimerLog : public QObject {
 public:
  std::vector<std::string> entries;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer) entries.push_back("led timer");
    return false;
  }
};

TEST_F(LedTest, BlinkShowsTheLitCellThenRestsOnTheDarkOneNotTheGrey) {
  PatternParent parent;
  auto* led = new CLedIndicator(&parent);
  led->setGeometry(0, 0, 16, 16);
  led->SetState(16, 2, 64);
  led->Blink(50);
  EXPECT_EQ(led->column(), 0);
  EXPECT_TRUE(led->timer_active());
  EXPECT_EQ(led->row_offset(), 16);
  EXPECT_EQ(led->row_base(), 64);
  ASSERT_TRUE(WaitUntil([&] { return !led->timer_active(); }));
  EXPECT_EQ(led->column(), 1);
  EXPECT_EQ(led->row_offset(), 16);
  EXPECT_EQ(led->row_base(), 64);
  ExpectCellOverPattern(parent.grab().toImage().convertToFormat(QImage::Format_RGB32), {0, 0},
                        {16, 16}, {0, 0}, 16, 80);
}

// The second Blink restarts the time: the LED turns dark once, after a reference timer that
// was started with the second Blink and runs for less than it; without the restart the first
// Blink's time would end before the reference, and so would a first timer left running beside a
// second one. The second Blink comes from a timer that ends well before the first Blink's, and
// Qt hands out timers that have ended in the order they end, so the test holds on a machine that
// stalls past all of them.
TEST_F(LedTest, SecondBlinkRestartsTheTimeAndTheLedTurnsDarkOnce) {
  PatternParent parent;
  auto* led = new CLedIndicator(&parent);
  led->setGeometry(0, 0, 16, 16);
  TimerLog log;
  led->installEventFilter(&log);
  led->Blink(2000);
  QTimer::singleShot(1000, Qt::PreciseTimer, [&] {
    log.entries.push_back("second blink");
    led->Blink(2000);
    QTimer::singleShot(1500, Qt::PreciseTimer, [&] { log.entries.push_back("reference"); });
  });
  ASSERT_TRUE(WaitUntil([&] { return !led->timer_active(); }));
  EXPECT_EQ(led->column(), 1);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"second blink", "reference", "led timer"}));
}

TEST_F(LedTest, SetStateDuringABlinkKeepsTheTimerAndEndsOnTheNewRowsDarkCell) {
  PatternParent parent;
  auto* led = new CLedIndicator(&parent);
  led->Blink(100);
  led->SetState(48, 2, 64);
  EXPECT_TRUE(led->timer_active());
  ASSERT_TRUE(WaitUntil([&] { return !led->timer_active(); }));
  EXPECT_EQ(led->row_offset(), 48);
  EXPECT_EQ(led->column(), 1);
  EXPECT_EQ(led->row_base(), 64);
}

TEST_F(LedTest, BlinkFromAnotherThreadIsCarriedOutOnTheWindowThread) {
  PatternParent parent;
  auto* led = new CLedIndicator(&parent);
  led->setGeometry(0, 0, 16, 16);
  led->SetState(0, 2, 64);
  // The column the LED shows when its blink timer fires: the lit one.
  std::vector<int> column_at_timer;
  struct Filter : QObject {
    CLedIndicator* led;
    std::vector<int>* out;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Timer) out->push_back(led->column());
      return false;
    }
  } filter;
  filter.led = led;
  filter.out = &column_at_timer;
  led->installEventFilter(&filter);

  std::thread worker([led] { led->Blink(100); });
  worker.join();
  EXPECT_EQ(led->column(), 2);  // nothing touched the widget from the worker
  ASSERT_TRUE(WaitUntil([&] { return led->column() == 1 && !led->timer_active(); }));
  EXPECT_EQ(column_at_timer, std::vector<int>{0});
  EXPECT_EQ(led->row_offset(), 0);
  EXPECT_EQ(led->row_base(), 64);
}

TEST_F(LedTest, BlinksFromSeveralThreadsAllEndDark) {
  PatternParent parent;
  auto* led = new CLedIndicator(&parent);
  led->SetState(16, 2, 64);
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([led] {
      for (int k = 0; k < 25; ++k) led->Blink(20);
    });
  }
  for (std::thread& t : workers) t.join();
  ASSERT_TRUE(WaitUntil([&] { return led->column() == 1 && !led->timer_active(); }));
  EXPECT_EQ(led->row_offset(), 16);
}

}  // namespace
}  // namespace veltrop::ui
