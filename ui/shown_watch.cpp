/*
 * Turns the window's show, hide and state-change events into one callback per change: Check()
 * works out the answer afresh and calls out only when it differs from shown_.
 */
#include "ui/shown_watch.h"

#include <QEvent>

#include <utility>

namespace veltrop::ui {

CShownWatch::CShownWatch(QWidget& window, ChangedFn changed)
    : QObject(&window), window_(window), changed_(std::move(changed)) {
  window_.installEventFilter(this);
  Check();
}

bool CShownWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        Check();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void CShownWatch::Check() {
  const bool shown = window_.isVisible() && !window_.isMinimized();
  if (shown == shown_) return;
  // Stored before the call, so a callback that reads shown() gets the new answer.
  shown_ = shown;
  if (changed_) changed_(shown);
}

}  // namespace veltrop::ui
