// Tells whether a window is on screen: shown and not minimised. Live view (--live-view) takes
// pictures only while it is.
//
// Window thread only; the widget must outlive the watch, which it does as the watch's parent.
#ifndef VELTROP_UI_SHOWN_WATCH_H_
#define VELTROP_UI_SHOWN_WATCH_H_

#include <QObject>
#include <QWidget>

#include <functional>

namespace veltrop::ui {

class CShownWatch : public QObject {
 public:
  using ChangedFn = std::function<void(bool shown)>;

  // Watches `window` from now on; `changed` is called whenever the answer changes (first with
  // true when the window is first shown). The watch is a child of `window`.
  CShownWatch(QWidget& window, ChangedFn changed);

  bool shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Check();

  QWidget& window_;
  const ChangedFn changed_;
  bool shown_ = false;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_SHOWN_WATCH_H_
