#include "ui/window_keys.h"

#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include <utility>

namespace veltrop::ui {
namespace {

// The keys with which the dialog itself would end the window: Esc rejects it, Return and Enter
// press its default button.
bool EndsADialog(const QKeyEvent& key) {
  return key.key() == Qt::Key_Escape || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

CWindowKeys::CWindowKeys(QDialog& window, QPushButton* exit, Actions actions)
    : QObject(&window), window_(window), actions_(std::move(actions)) {
  if (exit != nullptr) {
    // Space on "Exit" still presses it, as on any button; Return there does nothing.
    exit->setDefault(false);
    exit->setAutoDefault(false);
  }
  // Keys a control did not take come to the window, and the dialog's own handling is skipped.
  window.installEventFilter(this);

  const auto shortcut = [&window](QKeySequence keys, std::function<void()> act) {
    auto* s = new QShortcut(keys, &window);
    QObject::connect(s, &QShortcut::activated, &window, std::move(act));
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
    if (actions_.quit) actions_.quit();
  });
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    shortcut(keys, [this] {
      if (actions_.menu) actions_.menu(MenuPosition());
    });
  }
  shortcut(QKeySequence(Qt::Key_F1), [this] {
    if (actions_.about) actions_.about();
  });
}

bool CWindowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::KeyPress &&
      EndsADialog(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

QPoint CWindowKeys::MenuPosition() const {
  const QWidget* focus = window_.focusWidget();
  if (focus == nullptr || !window_.isAncestorOf(focus)) focus = &window_;
  return focus->mapToGlobal(focus->rect().center());
}

}  // namespace veltrop::ui
