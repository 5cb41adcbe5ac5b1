// GatedTcpServer: the listening socket the HTTP server is bound to, with a RequestFramer in
// front of every connection.
//
// Each connection's bytes are read by its framer before the HTTP server takes them (its slot is
// the first connected to the socket), so a refused request (a body over the cap, a wrong Host,
// a foreign Origin, a WebSocket handshake to another path or from another site) is answered here
// and its bytes are dropped before the server buffers any of them. The first head must arrive
// within kHeadTimeout (else 408), and a connection that stays silent for kIdleTimeout between
// requests is closed; at most kMaxConnections are open at once (more are answered 503). A
// connection upgraded to a WebSocket is the WebSocket's to time.
//
// The thread that owns it (the window thread).
#ifndef VELTROP_WEB_GATED_TCP_SERVER_H_
#define VELTROP_WEB_GATED_TCP_SERVER_H_

#include <QTcpServer>

#include <chrono>

#include "web/request_framer.h"

namespace veltrop::web {

class GatedTcpServer : public QTcpServer {
  Q_OBJECT

 public:
  static constexpr int kMaxConnections = 64;
  static constexpr std::chrono::milliseconds kHeadTimeout{10000};
  static constexpr std::chrono::milliseconds kIdleTimeout{60000};

  GatedTcpServer(RequestFramer::Policy policy, QObject* parent = nullptr);

  int open_connections() const { return open_; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  RequestFramer::Policy policy_;
  int open_ = 0;
};

}  // namespace veltrop::web

#endif  // VELTROP_WEB_GATED_TCP_SERVER_H_
