// What the command-line options add to the main window: the status line and what feeds it,
// the items of remembered keys, notices, and closing while a download runs.
#include <QMetaObject>
#include <QThread>

#include "ui/main_dlg.h"

namespace veltrop::ui {
namespace {

QString Q(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

}  // namespace

void CMainDlg::AddStatusLine() {
  if (status_line_ == nullptr) status_line_ = new CStatusLine(*this);
}

void CMainDlg::ShowNotice(const std::string& text) {
  // Once the window's own loop runs, so that the box comes up over the shown window.
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        if (notice_ == nullptr) {
          notice_ =
              new QMessageBox(QMessageBox::Warning, QStringLiteral("Veltrop: remembered keys"),
                              QString(), QMessageBox::Ok, this);
          notice_->setAttribute(Qt::WA_DeleteOnClose);
          notice_->setModal(false);
        }
        notice_->setText(Q(text));
        notice_->show();
      },
      Qt::QueuedConnection);
}

void CMainDlg::ShowStatus(const StatusReport& report) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, report] { ShowStatus(report); }, Qt::QueuedConnection);
    return;
  }
  // A problem goes into a box where the status line is missing or busy with a download.
  if (report.kind == StatusReport::Kind::kNotice &&
      (status_line_ == nullptr || status_line_->download_running())) {
    ShowNotice(report.text);
    return;
  }
  if (status_line_ == nullptr) return;
  switch (report.kind) {
    case StatusReport::Kind::kProgress:
      status_line_->ShowProgress(report.done, report.total, Q(report.text), report.picture);
      if (closing_after_download_) status_line_->ShowStopping();
      break;
    case StatusReport::Kind::kResult:
    case StatusReport::Kind::kNotice:
      status_line_->ShowResult(Q(report.text));
      break;
    case StatusReport::Kind::kBrief:
      status_line_->ShowBrief(Q(report.text));
      break;
  }
  if (closing_after_download_ && !status_line_->download_running()) {
    closing_after_download_ = false;
    done(close_result_);
  }
}

bool CMainDlg::DeferCloseForDownload(int result) {
  // Closed again while the download winds down: the window goes now (the program still ends
  // only after the picture being saved).
  if (closing_after_download_) {
    closing_after_download_ = false;
    return false;
  }
  if (status_line_ == nullptr || !status_line_->download_running() || !stop_download_) {
    return false;
  }
  closing_after_download_ = true;
  close_result_ = result;
  stop_download_();
  status_line_->ShowStopping();
  // Nothing more to start while the download winds down.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != status_line_) child->setEnabled(false);
  }
  return true;
}

}  // namespace veltrop::ui
