// CLedIndicator: a small control that shows one 16x16 cell of the LED sprite sheet (bitmap 133)
// and can blink: show the lit cell at once and the dark cell after a given time.
//
// The sheet has 3 columns (0 lit, 1 dark, 2 grey) and 8 rows of cells; the cell shown is the one
// at x = 16 * column, y = row offset + row base. Row offsets 0, 16, 32, 48 select red, green,
// yellow, blue; row base 0 the circular and 64 the square LEDs.
//
// Threads: the control lives on the window thread, and everything but Blink() must be called
// there. Blink() may be called from any thread; from another thread it is carried over to the
// window thread and takes effect there as soon as the window thread gets to it.
#ifndef VELTROP_UI_LED_INDICATOR_H_
#define VELTROP_UI_LED_INDICATOR_H_

#include <QBasicTimer>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <cstdint>

class QPainter;

namespace veltrop::ui {

class CLedIndicator : public QWidget {
  Q_OBJECT

 public:
  // Loads this control's own copy of the sprite sheet; shows the lit red circular cell
  // (row offset 0, column 0, row base 0) until told otherwise.
  explicit CLedIndicator(QWidget* parent = nullptr);
  ~CLedIndicator() override;

  // Stores the three values and draws the chosen cell at once (when the control is visible).
  // A running blink goes on: when it ends, column 1 of the new row is shown.
  void SetState(int32_t row_offset, int32_t column, int32_t row_base);

  // Shows the lit cell (column 0) now and the dark cell (column 1) `ms` milliseconds later.
  // A Blink during a running blink restarts the time. Any thread.
  void Blink(uint32_t ms);

  // Draws cell (row_offset, column, row_base) into `surface`, a painter over this control's
  // client area, at CellPosition(size()): every cell pixel that is exactly magenta (FF00FF)
  // leaves the pixel beneath as it was, every other pixel replaces it; the control's edges clip.
  void DrawCell(QPainter& surface, int32_t row_offset, int32_t column, int32_t row_base) const;

  // Top-left corner of the cell in a client area of size `client`: centred, half pixels dropped,
  // when both sides are at least 16; otherwise (0, 0).
  static QPoint CellPosition(QSize client);

  int32_t row_offset() const { return row_offset_; }
  int32_t column() const { return column_; }
  int32_t row_base() const { return row_base_; }
  bool timer_active() const { return blink_timer_.isActive(); }
  // What the LED shows, for screen readers (its accessible description): "blinking" while a
  // blink runs, else "on" for the lit cell and "off" for the dark or grey one.
  QString StateText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void BlinkOnWindowThread(uint32_t ms);
  void UpdateAccessibleState();

  QImage sheet_;  // the sprite sheet, 32 bits per pixel
  int32_t row_offset_ = 0;
  int32_t column_ = 0;
  int32_t row_base_ = 0;
  QBasicTimer blink_timer_;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_LED_INDICATOR_H_
