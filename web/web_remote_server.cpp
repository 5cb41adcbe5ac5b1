/*
 * Serves the web remote: page files, a JSON API and a WebSocket that tells paired browsers of
 * changes. Listen opens the port and builds the policy; from then on request heads pass JudgeHead,
 * and handleRequest picks the answer. A browser pairs with a code, gets a token, and shows it with
 * each later API request and in a message on its socket. OfferFrame, OfferPicture and Tell queue
 * their work onto the server's thread, where clients_, frame_ and thumbnail_ are used without a
 * lock.
 */
#include "web/web_remote_server.h"

#include <QFile>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

#include "vocabulary/command_parser.h"
#include "web/answer.h"
#include "web/gated_tcp_server.h"
#include "web/request_framer.h"

namespace veltrop::web {
namespace {

constexpr char kEventsPath[] = "/api/events";

std::optional<std::string> HeaderOf(const QHttpServerRequest& request, const char* name) {
  for (const auto& [key, value] : request.headers()) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value.toStdString();
  }
  return std::nullopt;
}

bool IsWildcard(const QHostAddress& address) {
  return address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 ||
         address == QHostAddress::Any;
}

// The picture type of a camera's frame, by its first bytes: cameras give JPEG, the simulated one
// BMP. Told right, so that nothing needs to sniff it.
QByteArray ImageType(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.startsWith("\x89PNG\r\n\x1A\n")) return "image/png";
  if (bytes.startsWith("BM")) return "image/bmp";
  return "application/octet-stream";
}

QByteArray Compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

// state_timer_ is set up but not started: OnSocketMessage starts it once a socket has shown a
// token, and Drop stops it when no such socket is left.
WebRemoteServer::WebRemoteServer(RemoteBackend& backend, Pairing::Clock clock, QObject* parent)
    : QAbstractHttpServer(parent), backend_(backend), pairing_(std::move(clock)) {
  connect(this, &QAbstractHttpServer::newWebSocketConnection, this,
          &WebRemoteServer::TakeWebSockets);
  state_timer_.setInterval(kStatePoll);
  connect(&state_timer_, &QTimer::timeout, this, &WebRemoteServer::PollState);
}

WebRemoteServer::~WebRemoteServer() {
  for (Client& client : clients_) {
    // abort() emits disconnected, which would call Drop and erase from clients_ in the middle of
    // this loop; cutting the signals first prevents that.
    client.socket->disconnect(this);
    client.socket->abort();
    client.socket->deleteLater();
  }
}

// Returns an empty string on success, else the listener's error text, in which case port_, policy_
// and the URLs stay as they were. It must succeed before any head is judged, since JudgeHead and
// handleRequest use policy_ without a null check.
std::string WebRemoteServer::Listen(const ListenAddress& address) {
  const QHostAddress host(QString::fromStdString(address.host));
  std::vector<std::string> own_hosts{address.host};
  std::vector<QHostAddress> shown{host};
  if (IsWildcard(host)) {
    // A wildcard is no address a browser can ask for, so the machine's real addresses replace it
    // in both lists.
    own_hosts.clear();
    shown.clear();
    const bool v4 = host.protocol() == QAbstractSocket::IPv4Protocol;
    for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
      if (v4 && own.protocol() != QAbstractSocket::IPv4Protocol) continue;
      if (!own.scopeId().isEmpty()) continue;  // a link-local address needs its zone in a URL
      own_hosts.push_back(own.toString().toStdString());
      shown.push_back(own);
    }
  }
  if (!host.isLoopback()) {
    // Reached from the network, a browser may name the machine instead of its address.
    const std::string name = QHostInfo::localHostName().toStdString();
    if (!name.empty()) {
      own_hosts.push_back(name);
      own_hosts.push_back(name + ".local");
    }
  }
  auto listener = std::make_unique<GatedTcpServer>(
      [this](const RequestHead& head) { return JudgeHead(head); }, this);
  if (!listener->listen(host, address.port)) {
    return listener->errorString().toStdString();
  }
  // Asked of the listener, as port 0 lets the system choose. The policy needs this number in its
  // list and so comes after listen; connections wait for the event loop, which runs again only
  // after this returns.
  port_ = listener->serverPort();
  policy_ = std::make_unique<RequestPolicy>(own_hosts, port_);
  // The Qt parent given above owns the listener from here; on the failed path the unique_ptr
  // deletes it.
  listener_ = listener.release();
  bind(listener_);
  urls_.clear();
  for (const QHostAddress& own : shown) {
    urls_.push_back("http://" + HostAndPort(own.toString().toStdString(), port_) + "/");
  }
  return {};
}

void WebRemoteServer::NewCode() {
  pairing_.NewCode();
  emit codeChanged();
}

// The gate's policy: called for a head before its body is read. A handshake for /api/state gets
// 404 here, while a plain GET of it gets 0 and goes on to handleRequest.
int WebRemoteServer::JudgeHead(const RequestHead& head) const {
  if (const int status = policy_->Judge(head.Header("host"), head.Header("origin")); status != 0) {
    return status;
  }
  // The HTTP server upgrades any handshake; only the events path has one.
  if (head.IsWebSocketUpgrade() && (head.Path() != kEventsPath || head.method != "GET")) {
    return 404;
  }
  return 0;
}

// Every answer handleRequest gives goes out through here, errors by way of AnswerError and
// AnswerJson, so the security headers are on all of them.
void WebRemoteServer::Answer(const QHttpServerRequest& request, QTcpSocket* socket, int status,
                             const QByteArray& type, const QByteArray& body) {
  QHttpServerResponder responder = makeResponder(request, socket);
  responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
  for (const auto& [name, value] : SecurityHeaders()) responder.writeHeader(name, value);
  if (status == 401) responder.writeHeader("WWW-Authenticate", "Bearer");
  if (status == 429) responder.writeHeader("Retry-After", "60");
  if (!type.isEmpty()) responder.writeHeader("Content-Type", type);
  responder.writeHeader("Content-Length", QByteArray::number(body.size()));
  // HEAD is answered with the headers GET would have.
  responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : body);
  // The server keeps every connection open; one the client wants closed is closed here.
  const auto connection = HeaderOf(request, "connection");
  if (connection && QByteArray::fromStdString(*connection).toLower().contains("close")) {
    // This sends what is still buffered before closing; abort() would cut the reply short.
    socket->disconnectFromHost();
  }
}

void WebRemoteServer::AnswerJson(const QHttpServerRequest& request, QTcpSocket* socket, int status,
                                 const QJsonObject& body) {
  Answer(request, socket, status, "application/json", Compact(body));
}

void WebRemoteServer::AnswerError(const QHttpServerRequest& request, QTcpSocket* socket, int status,
                                  const QString& text) {
  AnswerJson(request, socket, status, QJsonObject{{"error", text}});
}

bool WebRemoteServer::Authorised(const QHttpServerRequest& request) const {
  const std::optional<std::string> header = HeaderOf(request, "authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // The size test comes first, so that std::equal does not run past a short header; "Bearer " with
  // nothing after it is refused too. The scheme is compared without case, but the token is passed
  // on as sent.
  if (!header || header->size() <= kBearer.size() ||
      !std::equal(kBearer.begin(), kBearer.end(), header->begin(),
                  [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
    return false;
  }
  return pairing_.FindToken(std::string_view(*header).substr(kBearer.size())).has_value();
}

// The order matters: Host and Origin first, then handshakes, then page files and pairing, which a
// browser needs before it has a token, and only then the token check and the API routes. Each path
// returns true, which tells the base class that the request is dealt with.
bool WebRemoteServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // The gate has judged the head already; a request that came round it is judged the same.
  if (const int status = policy_->Judge(HeaderOf(request, "host"), HeaderOf(request, "origin"));
      status != 0) {
    AnswerError(request, socket, status, QString::fromUtf8(DefaultErrorText(status)));
    return true;
  }
  // The HTTP server upgrades a handshake once this returns; the gate has let only one to the
  // events path through, and the socket takes the token.
  if (const auto upgrade = HeaderOf(request, "upgrade");
      upgrade &&
      QByteArray::fromStdString(*upgrade).compare("websocket", Qt::CaseInsensitive) == 0) {
    return true;
  }
  const QString path = request.url().path();
  const auto method = request.method();
  using Method = QHttpServerRequest::Method;
  if (!path.startsWith(QStringLiteral("/api/"))) {
    if (method != Method::Get && method != Method::Head) {
      AnswerError(request, socket, 405, QString::fromUtf8(DefaultErrorText(405)));
    } else {
      ServePage(request, socket, path);
    }
    return true;
  }
  if (path == QStringLiteral("/api/pair")) {
    if (method != Method::Post) {
      AnswerError(request, socket, 405, QString::fromUtf8(DefaultErrorText(405)));
    } else {
      Pair(request, socket);
    }
    return true;
  }
  // An unknown /api/ path also gets 401 without a token, so only a paired client can tell 404 from
  // 405.
  if (!Authorised(request)) {
    AnswerError(request, socket, 401, QString::fromUtf8(DefaultErrorText(401)));
    return true;
  }
  struct Route {
    const char* path;
    Method method;
  };
  static constexpr Route kRoutes[] = {{"/api/state", Method::Get},
                                      {"/api/command", Method::Post},
                                      {"/api/live", Method::Get},
                                      {"/api/picture", Method::Get},
                                      {kEventsPath, Method::Get}};
  // The path is looked up before the method: POST /api/state gives 405, GET /api/nothing 404.
  const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                  [&](const Route& r) { return path == QLatin1String(r.path); });
  if (route == std::end(kRoutes)) {
    AnswerError(request, socket, 404, QString::fromUtf8(DefaultErrorText(404)));
  } else if (route->method != method) {
    AnswerError(request, socket, 405, QString::fromUtf8(DefaultErrorText(405)));
  } else if (path == QStringLiteral("/api/state")) {
    AnswerJson(request, socket, 200, ToJson(backend_.State()));
  } else if (path == QStringLiteral("/api/command")) {
    Command(request, socket);
  } else if (path == QStringLiteral("/api/live")) {
    Answer(request, socket, frame_.isEmpty() ? 204 : 200,
           frame_.isEmpty() ? QByteArray() : ImageType(frame_), frame_);
  } else if (path == QStringLiteral("/api/picture")) {
    Answer(request, socket, thumbnail_.isEmpty() ? 204 : 200,
           thumbnail_.isEmpty() ? "" : "image/jpeg", thumbnail_);
  } else {
    // Reached by a plain GET of the events path, since a handshake has returned early above.
    AnswerError(request, socket, 426, QStringLiteral("the events come over a WebSocket"));
  }
  return true;
}

void WebRemoteServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  AnswerError(request, socket, 404, QString::fromUtf8(DefaultErrorText(404)));
}

void WebRemoteServer::ServePage(const QHttpServerRequest& request, QTcpSocket* socket,
                                const QString& path) {
  struct Page {
    const char* path;
    const char* resource;
    const char* type;
  };
  // The request's path is only compared with this table and never becomes a file name, so no other
  // resource can be asked for.
  static constexpr Page kPages[] = {
      {"/", ":/web/index.html", "text/html; charset=utf-8"},
      {"/remote.js", ":/web/remote.js", "text/javascript; charset=utf-8"},
      {"/remote.css", ":/web/remote.css", "text/css; charset=utf-8"},
  };
  // Browsers ask for an icon on their own; the page has none.
  if (path == QStringLiteral("/favicon.ico")) {
    Answer(request, socket, 204, {}, {});
    return;
  }
  for (const Page& page : kPages) {
    if (path != QLatin1String(page.path)) continue;
    QFile file(QString::fromLatin1(page.resource));
    if (!file.open(QIODevice::ReadOnly)) break;
    Answer(request, socket, 200, page.type, file.readAll());
    return;
  }
  AnswerError(request, socket, 404, QString::fromUtf8(DefaultErrorText(404)));
}

void WebRemoteServer::Pair(const QHttpServerRequest& request, QTcpSocket* socket) {
  // A body that is not JSON gives a null document, whose object() is empty, so the one test below
  // covers bad JSON, a non-object and a missing or non-text code. None of these reaches pairing_.
  const QJsonDocument document = QJsonDocument::fromJson(request.body());
  const QJsonValue code = document.object().value(QStringLiteral("code"));
  if (!document.isObject() || !code.isString()) {
    AnswerError(request, socket, 400, QStringLiteral("needs {\"code\": \"NNNNNN\"}"));
    return;
  }
  const Pairing::Result result = pairing_.Pair(code.toString().toStdString());
  switch (result.outcome) {
    case Pairing::Outcome::kPaired:
      AnswerJson(request, socket, 200,
                 QJsonObject{{"token", QString::fromStdString(result.token)}});
      emit paired();
      return;
    case Pairing::Outcome::kWrong:
      AnswerError(request, socket, 403, QStringLiteral("wrong pairing code"));
      return;
    case Pairing::Outcome::kUsed:
      AnswerError(request, socket, 410,
                  QStringLiteral("this code has paired a browser already: ask the window for a "
                                 "new one"));
      return;
    case Pairing::Outcome::kLocked:
      AnswerError(request, socket, 429,
                  QStringLiteral("too many wrong codes: pairing is locked for a minute"));
      return;
  }
}

// Checks from form to meaning: a JSON object, a text in it, no control bytes, accepted by
// ParseCommand. Only a command that passes them all is posted.
void WebRemoteServer::Command(const QHttpServerRequest& request, QTcpSocket* socket) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    AnswerError(request, socket, 400, QStringLiteral("the body is not a JSON object"));
    return;
  }
  const QJsonValue command = document.object().value(QStringLiteral("command"));
  if (!command.isString()) {
    AnswerError(request, socket, 400, QStringLiteral("needs {\"command\": \"TEXT\"}"));
    return;
  }
  const std::string text = command.toString().toStdString();
  // A line break or other control byte has no place in one command line (nor in the logs).
  if (std::any_of(text.begin(), text.end(),
                  [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    AnswerError(request, socket, 400, QStringLiteral("a command is one line of printable text"));
    return;
  }
  const CommandOrReason parsed = ParseCommand(text);
  if (!parsed.command) {
    AnswerError(request, socket, 400, QString::fromStdString(parsed.reason));
    return;
  }
  // The text itself is queued, not the parsed form, and 202 says just that: the command may not
  // have run yet, and its outcome is not in this reply.
  backend_.Post(text);
  AnswerJson(request, socket, 202, QJsonObject{{"queued", command.toString()}});
}

// One call takes all the sockets waiting. Each starts as a client without a token, and
// SendToPaired passes it over until OnSocketMessage accepts one.
void WebRemoteServer::TakeWebSockets() {
  while (hasPendingWebSocketConnections()) {
    QWebSocket* socket = nextPendingWebSocketConnection().release();
    // release() gave up ownership, so the server becomes the parent; Drop deletes the socket
    // earlier, when it disconnects.
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxBodyBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxBodyBytes);
    // Connected before the origin test, so that a socket closed there also reaches Drop and is
    // deleted.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
    // The gate refuses a foreign handshake before the upgrade; this holds should one come round.
    if (!policy_->IsOwnOrigin(socket->origin().isEmpty()
                                  ? std::nullopt
                                  : std::optional<std::string>(socket->origin().toStdString()))) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("foreign origin"));
      continue;
    }
    Client client;
    client.socket = socket;
    // The timer belongs to the Client, so removing the client from clients_ ends it too. With
    // `socket` as the context below, the close is not called on a socket already deleted.
    client.token_timer = std::make_unique<QTimer>();
    client.token_timer->setSingleShot(true);
    connect(client.token_timer.get(), &QTimer::timeout, socket, [socket] {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no token"));
    });
    client.token_timer->start(kTokenTimeout);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& message) { OnSocketMessage(socket, message); });
    connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket] {
      socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported,
                    QStringLiteral("text messages only"));
    });
    clients_.push_back(std::move(client));
  }
}

// The pointer is into clients_: use it only until a client is added or dropped.
WebRemoteServer::Client* WebRemoteServer::Find(QWebSocket* socket) {
  const auto it = std::find_if(clients_.begin(), clients_.end(),
                               [socket](const Client& c) { return c.socket == socket; });
  return it == clients_.end() ? nullptr : &*it;
}

void WebRemoteServer::OnSocketMessage(QWebSocket* socket, const QString& message) {
  Client* client = Find(socket);
  if (client == nullptr || client->token) return;  // once paired, the page only listens
  // Bad JSON, a missing token and one that is not text all end as nullopt and close the socket.
  const QJsonValue token =
      QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("token"));
  const std::optional<size_t> found =
      token.isString() ? pairing_.FindToken(token.toString().toStdString()) : std::nullopt;
  if (!found) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("wrong token"));
    return;
  }
  // This client's own token is still unset, so the count is of the other sockets. At the limit the
  // new socket is closed and the older ones stay.
  const auto same_token = std::count_if(clients_.begin(), clients_.end(),
                                        [&](const Client& c) { return c.token == found; });
  if (same_token >= kSocketsPerToken) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                  QStringLiteral("too many sockets for this token"));
    return;
  }
  client->token = found;
  // Without this the timer would close a socket that has shown its token.
  client->token_timer->stop();
  state_timer_.start();
  // Sent at once, because PollState sends only when the state differs from the last one it saw,
  // which may be long after this.
  socket->sendTextMessage(QString::fromUtf8(
      Compact(QJsonObject{{"type", "state"}, {"state", ToJson(backend_.State())}})));
}

void WebRemoteServer::Drop(QWebSocket* socket) {
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [socket](const Client& c) { return c.socket == socket; }),
                 clients_.end());
  // Deferred, because this runs inside the socket's own disconnected signal.
  socket->deleteLater();
  if (std::none_of(clients_.begin(), clients_.end(),
                   [](const Client& c) { return c.token.has_value(); })) {
    state_timer_.stop();
  }
}

void WebRemoteServer::SendToPaired(const QByteArray& message) {
  const QString text = QString::fromUtf8(message);
  for (const Client& client : clients_) {
    if (client.token) client.socket->sendTextMessage(text);
  }
}

void WebRemoteServer::PollState() {
  // Compact texts are compared, so a change in any field, next_in included, sends the whole state
  // to each paired socket.
  const QByteArray state = Compact(ToJson(backend_.State()));
  if (state == last_state_) return;
  last_state_ = state;
  SendToPaired("{\"type\":\"state\",\"state\":" + state + "}");
}

// offered_frame_ is a slot for one frame. Frame 1 finds it empty and queues a delivery; frame 2,
// coming before that runs, replaces frame 1 and returns; the delivery then takes frame 2. So at
// most one delivery waits, however fast frames come.
void WebRemoteServer::OfferFrame(QByteArray bytes) {
  // A delivery already queued takes this newer frame instead of the one it was queued for.
  if (offered_frame_.exchange(std::make_shared<QByteArray>(std::move(bytes))) != nullptr) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Taking the frame also empties the slot, so a frame offered from now on queues a delivery
        // of its own.
        const std::shared_ptr<QByteArray> newest = offered_frame_.exchange(nullptr);
        if (newest == nullptr) return;
        frame_ = std::move(*newest);
        // The notice carries no picture bytes. frame_ is set before it goes out, so a client that
        // then asks for /api/live gets this frame or a newer one.
        SendToPaired(R"({"type":"frame"})");
      },
      Qt::QueuedConnection);
}

// Works as OfferFrame does, with a slot of its own so that live frames cannot push a picture out.
// Of two pictures offered before the delivery runs, only the second is announced.
void WebRemoteServer::OfferPicture(QByteArray thumbnail) {
  if (offered_thumbnail_.exchange(std::make_shared<QByteArray>(std::move(thumbnail))) != nullptr) {
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this] {
        const std::shared_ptr<QByteArray> newest = offered_thumbnail_.exchange(nullptr);
        if (newest == nullptr) return;
        thumbnail_ = std::move(*newest);
        SendToPaired(R"({"type":"picture"})");
      },
      Qt::QueuedConnection);
}

// Unlike frames, events are not merged: each has its own queued call and goes to the sockets
// paired when that call runs. An event that finds none is not kept for later.
void WebRemoteServer::Tell(QJsonObject event) {
  QMetaObject::invokeMethod(
      this, [this, event = std::move(event)] { SendToPaired(Compact(event)); },
      Qt::QueuedConnection);
}

}  // namespace veltrop::web
