/*
 * Shows how to reach the web remote: its addresses, a QR code and the pairing code, with a button
 * for a new one. The addresses and the QR code are filled in once, in the constructor. The pairing
 * code is read again from the server on each of its two signals, so the panel keeps no copy of the
 * pairing state beyond the label's text.
 */
#include "web/remote_panel.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "web/qr_code.h"
#include "web/web_remote_server.h"

namespace veltrop::web {

// Holds the server by reference, so the server must outlive the panel's use of it. Qt::Window
// makes the panel a window of its own even when it has a parent.
CRemotePanel::CRemotePanel(WebRemoteServer& server, QWidget* parent)
    : QWidget(parent, Qt::Window), server_(server) {
  setWindowTitle(QCoreApplication::translate("veltrop::web::CRemotePanel", "Veltrop web remote"));
  setObjectName(QStringLiteral("web_remote_panel"));
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(QCoreApplication::translate(
      "veltrop::web::CRemotePanel",
      "Open this address in a browser (scan the code with a phone) and enter the pairing code:"));
  hint->setWordWrap(true);
  layout->addWidget(hint);

  QStringList urls;
  for (const std::string& url : server.urls()) urls << QString::fromStdString(url);
  // One address a line, and selectable so that it can be copied.
  address_ = new QLabel(urls.join(QLatin1Char('\n')));
  address_->setObjectName(QStringLiteral("web_remote_address"));
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(address_);

  code_ = new QLabel;
  code_->setObjectName(QStringLiteral("web_remote_code"));
  QFont big = code_->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  big.setBold(true);
  code_->setFont(big);
  code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  code_->setAccessibleName(
      QCoreApplication::translate("veltrop::web::CRemotePanel", "Pairing code"));
  layout->addWidget(code_);

  qr_ = new QLabel;
  qr_->setObjectName(QStringLiteral("web_remote_qr"));
  // The first address: on a machine bound to all, the one a phone most likely reaches is not
  // the loopback one.
  QString shown = urls.value(0);
  for (const QString& url : urls) {
    if (!url.startsWith(QStringLiteral("http://127.")) &&
        !url.startsWith(QStringLiteral("http://[::1]"))) {
      shown = url;
      break;
    }
  }
  qr_->setPixmap(QPixmap::fromImage(QrCodeImage(shown)));
  // The picture has no text of its own, so a screen reader gets the address from here.
  qr_->setAccessibleName(
      QCoreApplication::translate("veltrop::web::CRemotePanel", "QR code of %1").arg(shown));
  layout->addWidget(qr_, 0, Qt::AlignHCenter);

  auto* renew = new QPushButton(
      QCoreApplication::translate("veltrop::web::CRemotePanel", "New pairing code"));
  renew->setObjectName(QStringLiteral("web_remote_new_code"));
  // Only asks the server; the label is not touched here but through the codeChanged connection
  // below.
  connect(renew, &QPushButton::clicked, this, [this] { server_.NewCode(); });
  layout->addWidget(renew);

  connect(&server, &WebRemoteServer::codeChanged, this, &CRemotePanel::ShowCode);
  connect(&server, &WebRemoteServer::paired, this, &CRemotePanel::ShowCode);
  // The signals report later changes only, so the first code is put in by hand. This has to follow
  // the creation of code_, which ShowCode writes to.
  ShowCode();
}

QString CRemotePanel::address_text() const { return address_->text(); }
QString CRemotePanel::code_text() const { return code_->text(); }

// Takes nothing from the signals and reads both code and used state afresh, which lets one slot
// serve both. A used code stays visible with a note instead of vanishing.
void CRemotePanel::ShowCode() {
  const QString code = QString::fromStdString(server_.pairing().code());
  code_->setText(server_.pairing().code_used()
                     ? QCoreApplication::translate("veltrop::web::CRemotePanel",
                                                   "%1 (used: a new code pairs another browser)")
                           .arg(code)
                     : code);
}

}  // namespace veltrop::web
