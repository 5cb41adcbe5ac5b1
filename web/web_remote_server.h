// WebRemoteServer: the browser remote. One port serves the page, the JSON API and the events
// WebSocket; every rule of the door (Host, Origin, pairing, tokens, the body cap, the headers)
// is kept here and in the gate in front of it (gated_tcp_server.h).
//
//   GET  /                 the page (and its script and style), no token needed
//   POST /api/pair         {"code": "NNNNNN"}: 200 {"token"}, 403 wrong, 410 used, 429 locked
//   GET  /api/state        200 the state (remote_state.h)
//   POST /api/command      {"command": "TAKE"}: 202 once queued, 400 with {"error"} otherwise
//   GET  /api/live         the newest live-view frame (204: none yet)
//   GET  /api/picture      the last picture's thumbnail (204: none yet)
//   GET  /api/events       WebSocket: {"token"} first, within kTokenTimeout; then one JSON
//                          message per change. At most kSocketsPerToken per token.
// Every other /api/ request needs "Authorization: Bearer TOKEN" (401 without).
//
// Threads: built, listening and answering on the thread that owns it (the window thread); it
// never waits there. OfferFrame, OfferPicture and Tell may be called from any thread.
#ifndef VELTROP_WEB_WEB_REMOTE_SERVER_H_
#define VELTROP_WEB_WEB_REMOTE_SERVER_H_

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/listen_address.h"
#include "web/pairing.h"
#include "web/remote_state.h"
#include "web/request_policy.h"

class QWebSocket;

namespace veltrop::web {

class GatedTcpServer;

class WebRemoteServer : public QAbstractHttpServer {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kTokenTimeout{5000};
  static constexpr int kSocketsPerToken = 4;
  static constexpr std::chrono::milliseconds kStatePoll{250};

  // `backend` must outlive the server. `clock` is pairing's (tests hand their own).
  explicit WebRemoteServer(RemoteBackend& backend,
                           Pairing::Clock clock = std::chrono::steady_clock::now,
                           QObject* parent = nullptr);
  ~WebRemoteServer() override;

  // Listens on `address`. "" when listening, otherwise why not (nothing is left listening).
  std::string Listen(const ListenAddress& address);
  // The port listened on (the one chosen when asked for 0).
  uint16_t port() const { return port_; }
  // The page's address for each address it can be reached at: one, or with 0.0.0.0 (or ::)
  // one for each of the machine's addresses. "http://ADDRESS:PORT/".
  const std::vector<std::string>& urls() const { return urls_; }
  Pairing& pairing() { return pairing_; }
  const Pairing& pairing() const { return pairing_; }
  // Draws a new pairing code (the window's button); codeChanged follows.
  void NewCode();

  // The newest live-view frame; the sockets are told a frame is there. Any thread.
  void OfferFrame(QByteArray bytes);
  // The last picture's thumbnail (JPEG), empty when it has none. Any thread.
  void OfferPicture(QByteArray thumbnail);
  // Sends `event` to every paired socket. Any thread.
  void Tell(QJsonObject event);

  // How many sockets are open, paired or not (tests).
  int socket_count() const { return static_cast<int>(clients_.size()); }

 signals:
  // A new code is on offer.
  void codeChanged();
  // The code on offer has paired a browser.
  void paired();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Client {
    QWebSocket* socket = nullptr;
    std::optional<size_t> token;
    std::unique_ptr<QTimer> token_timer;
  };

  int JudgeHead(const struct RequestHead& head) const;
  void Answer(const QHttpServerRequest& request, QTcpSocket* socket, int status,
              const QByteArray& type, const QByteArray& body);
  void AnswerJson(const QHttpServerRequest& request, QTcpSocket* socket, int status,
                  const QJsonObject& body);
  void AnswerError(const QHttpServerRequest& request, QTcpSocket* socket, int status,
                   const QString& text);
  bool Authorised(const QHttpServerRequest& request) const;
  void Pair(const QHttpServerRequest& request, QTcpSocket* socket);
  void Command(const QHttpServerRequest& request, QTcpSocket* socket);
  void ServePage(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path);

  void TakeWebSockets();
  void OnSocketMessage(QWebSocket* socket, const QString& message);
  void Drop(QWebSocket* socket);
  Client* Find(QWebSocket* socket);
  void SendToPaired(const QByteArray& message);
  void PollState();

  RemoteBackend& backend_;
  Pairing pairing_;
  std::unique_ptr<RequestPolicy> policy_;
  GatedTcpServer* listener_ = nullptr;  // owned as a child
  uint16_t port_ = 0;
  std::vector<std::string> urls_;
  std::vector<Client> clients_;
  QByteArray frame_;
  QByteArray thumbnail_;
  // The newest frame and thumbnail offered and not yet taken in: one delivery is queued to this
  // object's thread at a time, however fast the camera offers them.
  std::atomic<std::shared_ptr<QByteArray>> offered_frame_;
  std::atomic<std::shared_ptr<QByteArray>> offered_thumbnail_;
  QByteArray last_state_;  // the state last sent to the sockets
  QTimer state_timer_;
};

}  // namespace veltrop::web

#endif  // VELTROP_WEB_WEB_REMOTE_SERVER_H_
