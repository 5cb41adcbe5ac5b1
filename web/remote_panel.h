// CRemotePanel: the window that tells how to reach the web remote: its address (one for each of
// the machine's addresses when bound to all), the pairing code and a QR code of the first
// address, and a button for a new code once one has paired a browser.
//
// Window thread only.
#ifndef VELTROP_WEB_REMOTE_PANEL_H_
#define VELTROP_WEB_REMOTE_PANEL_H_

#include <QWidget>

class QLabel;

namespace veltrop::web {

class WebRemoteServer;

class CRemotePanel : public QWidget {
  Q_OBJECT

 public:
  // `server` must outlive the panel.
  explicit CRemotePanel(WebRemoteServer& server, QWidget* parent = nullptr);

  // The texts shown (tests).
  QString address_text() const;
  QString code_text() const;

 private:
  void ShowCode();

  WebRemoteServer& server_;
  QLabel* address_ = nullptr;
  QLabel* code_ = nullptr;
  QLabel* qr_ = nullptr;
};

}  // namespace veltrop::web

#endif  // VELTROP_WEB_REMOTE_PANEL_H_
