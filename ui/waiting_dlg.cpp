#include "ui/waiting_dlg.h"

#include <QKeyEvent>
#include <QPushButton>

#include "resources/dialog_templates.h"
#include "ui/dialog_builder.h"

namespace veltrop::ui {

CWaitingDlg::CWaitingDlg(QWidget* parent) : QDialog(parent) {
  BuildDialog(*this, resources::WaitingDialogTemplate());
  if (auto* cancel = FindControl<QPushButton>(*this, 2)) {
    // No default button: Enter must not be taken for a click by the button's own handling.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { done(kDismissed); });
  }
}

void CWaitingDlg::accept() { done(kDismissed); }

// Esc and the close box arrive here.
void CWaitingDlg::reject() { done(kDismissed); }

void CWaitingDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    done(kDismissed);
    return;
  }
  QDialog::keyPressEvent(event);
}

void CWaitingDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) emit opened();
}

}  // namespace veltrop::ui
