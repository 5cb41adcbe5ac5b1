// CAboutDlg: the About box (dialog template 100). "OK", Esc and the close box end it.
// Window thread only.
#ifndef VELTROP_UI_ABOUT_DLG_H_
#define VELTROP_UI_ABOUT_DLG_H_

#include <QDialog>

namespace veltrop::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_ABOUT_DLG_H_
