// The "Waiting for key" dialog (dialog template 131), shown while the receiver learns a key.
//
// Any command the user gives it ("Cancel", Esc, Enter, the close box) ends it with result
// kDismissed; the receiver worker ends it with kKeyLearnt through the main window
// (CMainDlg::EndLearnDialog, which calls done(kKeyLearnt)). It has no default button.
//
// Window thread only.
#ifndef VELTROP_UI_WAITING_DLG_H_
#define VELTROP_UI_WAITING_DLG_H_

#include <QDialog>

namespace veltrop::ui {

class CWaitingDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kKeyLearnt = 0;
  static constexpr int kDismissed = 1;

  explicit CWaitingDlg(QWidget* parent = nullptr);

  // Every way of ending the dialog but done() itself gives kDismissed.
  void accept() override;
  void reject() override;

 signals:
  // The dialog is on screen: from now on it may be ended with done(kKeyLearnt).
  void opened();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_WAITING_DLG_H_
