/*
 * Fills the About box from its dialog template and lets the button with control id 1, if found,
 * accept it.
 */
#include "ui/about_dlg.h"

#include <QPushButton>

#include "resources/dialog_templates.h"
#include "ui/dialog_builder.h"

namespace veltrop::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  BuildDialog(*this, resources::AboutDialogTemplate());
  if (auto* ok = FindControl<QPushButton>(*this, 1)) {
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
}

}  // namespace veltrop::ui
