#include "web/gated_tcp_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include "web/answer.h"

namespace veltrop::web {
namespace {

// The socket of one connection. The WebSocket library writes its own handshake answer, with a
// Server line and CORS headers that this server never sends; the one answer that follows an
// upgrade the gate let through is rewritten on its way out to carry our headers instead.
class GatedSocket : public QTcpSocket {
 public:
  using QTcpSocket::QTcpSocket;

  void RewriteHandshakeAnswer() { rewriting_ = true; }

 protected:
  qint64 writeData(const char* data, qint64 size) override {
    if (!rewriting_) return QTcpSocket::writeData(data, size);
    pending_.append(data, size);
    const qsizetype end = pending_.indexOf("\r\n\r\n");
    if (end < 0) return size;
    rewriting_ = false;
    QByteArray head;
    for (const QByteArray& line : pending_.left(end).split('\n')) {
      const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
      if (name.startsWith("access-control-") || name == "server") continue;
      head += line.trimmed() + "\r\n";
    }
    for (const auto& [name, value] : SecurityHeaders()) head += name + ": " + value + "\r\n";
    const QByteArray rest = pending_.mid(end + 4);
    pending_.clear();
    const QByteArray out = head + "\r\n" + rest;
    if (QTcpSocket::writeData(out.constData(), out.size()) < 0) return -1;
    return size;
  }

 private:
  bool rewriting_ = false;
  QByteArray pending_;
};

// One connection's framer. It sees each readyRead before the HTTP server does, and again after
// it: what the server left unread then is not new the next time.
class ConnectionGate : public QObject {
 public:
  ConnectionGate(GatedSocket* socket, RequestFramer::Policy policy)
      : QObject(socket), socket_(socket), framer_(std::move(policy)) {
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGate::Before);
    // Until the first head is through, the connection must not idle.
    head_timer_.setSingleShot(true);
    head_timer_.setInterval(GatedTcpServer::kHeadTimeout);
    connect(&head_timer_, &QTimer::timeout, this, [this] {
      if (framer_.state() != RequestFramer::State::kReading) return;
      if (framer_.heads() == 0) {
        Refuse(408);
      } else {
        socket_->disconnectFromHost();
      }
    });
    head_timer_.start();
  }

  // Connected once the HTTP server has connected its own slot.
  void ConnectAfter() {
    connect(socket_, &QTcpSocket::readyRead, this, [this] { left_ = socket_->bytesAvailable(); });
  }

 private:
  void Before() {
    if (framer_.state() == RequestFramer::State::kRefused) {
      socket_->readAll();  // dropped: the server must never see them
      return;
    }
    if (framer_.state() != RequestFramer::State::kReading) return;
    const qint64 available = socket_->bytesAvailable();
    const qint64 fresh = available - std::min(left_, available);
    if (fresh <= 0) return;
    const QByteArray all = socket_->peek(available);
    const auto state = framer_.Feed(
        std::string_view(all.constData() + (available - fresh), static_cast<size_t>(fresh)));
    left_ = available;
    if (state == RequestFramer::State::kRefused) {
      Refuse(framer_.status());
      return;
    }
    if (state == RequestFramer::State::kUpgraded) socket_->RewriteHandshakeAnswer();
    if (state == RequestFramer::State::kUpgraded) {
      head_timer_.stop();
    } else if (framer_.heads() > 0) {
      // The first head had its time; from then on the connection may only idle so long.
      head_timer_.start(GatedTcpServer::kIdleTimeout);
    }
  }

  void Refuse(int status) {
    head_timer_.stop();
    socket_->readAll();
    socket_->write(RefusalBytes(status, DefaultErrorText(status)));
    socket_->disconnectFromHost();
  }

  GatedSocket* socket_;
  RequestFramer framer_;
  qint64 left_ = 0;  // bytes the server left unread after the last readyRead
  QTimer head_timer_;
};

}  // namespace

GatedTcpServer::GatedTcpServer(RequestFramer::Policy policy, QObject* parent)
    : QTcpServer(parent), policy_(std::move(policy)) {}

void GatedTcpServer::incomingConnection(qintptr descriptor) {
  auto* socket = new GatedSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  if (open_ >= kMaxConnections) {
    socket->write(RefusalBytes(503, DefaultErrorText(503)));
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    return;
  }
  ++open_;
  connect(socket, &QObject::destroyed, this, [this] { --open_; });
  auto* gate = new ConnectionGate(socket, policy_);
  addPendingConnection(socket);
  // The HTTP server takes the socket on newConnection, emitted after this returns; the gate's
  // second slot goes after the server's.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = connect(this, &QTcpServer::newConnection, gate, [gate, once] {
    QObject::disconnect(*once);
    gate->ConnectAfter();
  });
}

}  // namespace veltrop::web
