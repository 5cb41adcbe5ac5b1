// A group frame as the dialog templates mean it: its line runs through the middle of the
// caption's text, half the font's height below the top of its rectangle, and the caption, if any,
// interrupts the line near its left end. Controls that a template places inside the rectangle,
// below its caption, therefore lie inside the frame. (Qt's group box draws its caption above
// its line, which would put the line a caption's height lower, across those controls.)
//
// Window thread only.
#ifndef VELTROP_UI_GROUP_FRAME_H_
#define VELTROP_UI_GROUP_FRAME_H_

#include <QGroupBox>

namespace veltrop::ui {

class CGroupFrame : public QGroupBox {
  Q_OBJECT

 public:
  CGroupFrame(const QString& caption, QWidget* parent);

  // The row of the frame's top line, in the frame's own coordinates.
  int LineY() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_GROUP_FRAME_H_
