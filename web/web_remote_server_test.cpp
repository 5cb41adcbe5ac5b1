// The web remote's rules over plain HTTP and WebSocket, against a real server on a loopback port
// with a fake program behind it.
#include "web/web_remote_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ui/test_application.h"
#include "web/remote_panel.h"

namespace veltrop::web {
namespace {

using ui::WaitUntil;

// State() hands the server whatever the public field holds at that moment, so a test changes the
// program's state by writing the field. Post() only records, so `posted` shows exactly which
// commands got past the server, and in what order.
class FakeBackend : public RemoteBackend {
 public:
  RemoteState State() const override { return state; }
  void Post(const std::string& command) override { posted.push_back(command); }
  RemoteState state;
  std::vector<std::string> posted;
};

// Status 0 stands for an answer whose head never arrived whole. Json() gives an empty object for a
// body that is not a JSON object, so a lookup in it yields an empty string or 0 instead of
// failing.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower case
  QByteArray body;
  bool closed = false;  // the server closed the connection after it
  QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

// Reads one answer from `socket`; status 0 when none came in time.
Answer ReadAnswer(QTcpSocket& socket) {
  Answer answer;
  QByteArray data;
  // -1 means not known yet, for both numbers: `head_end` until the blank line has been seen,
  // `length` until the headers have been read. That is what makes the header loop run once,
  // however many pieces the answer comes in.
  int head_end = -1;
  qint64 length = -1;
  // The server answers on this same thread, so the wait has to let the event loop run; a blocking
  // read on the client socket would hold up the very answer it waits for.
  WaitUntil([&] {
    data += socket.readAll();
    if (head_end < 0) head_end = static_cast<int>(data.indexOf("\r\n\r\n"));
    if (head_end >= 0 && length < 0) {
      // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. The status line has
      // no colon and is skipped. A header sent twice keeps its last value.
      for (const QByteArray& line : data.left(head_end).split('\n')) {
        const int colon = static_cast<int>(line.indexOf(':'));
        if (colon < 0) continue;
        const std::string name = line.left(colon).trimmed().toLower().toStdString();
        answer.headers[name] = line.mid(colon + 1).trimmed().toStdString();
      }
      // No Content-Length counts as an empty body, so an answer such as a 101 is complete as soon
      // as its head is.
      length =
          answer.headers.count("content-length") ? std::stoll(answer.headers["content-length"]) : 0;
    }
    // The 4 is the blank line's "\r\n\r\n": with the head ending at 100 and a length of 5, the
    // answer is complete at 109 bytes. A disconnect ends the wait too, and since readAll() ran
    // first, what arrived before it is already in `data`.
    return (head_end >= 0 && data.size() >= head_end + 4 + length) ||
           socket.state() == QAbstractSocket::UnconnectedState;
  });
  if (head_end < 0) return answer;
  // "HTTP/1.1 " is nine characters, so in "HTTP/1.1 200 OK" the three from index 9 are "200".
  answer.status = data.mid(9, 3).toInt();
  answer.body = data.mid(head_end + 4, length);
  return answer;
}

// Each test gets its own server on its own port, with nothing paired yet. The server lives on the
// test's thread, so it makes progress only while a test lets events run.
class WebRemoteServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestApplication();
    // The two counts differ so that a mix-up between them shows in the JSON, and the battery is
    // left unknown to check that it is sent as null.
    backend_.state.connected = true;
    backend_.state.frames_taken = 12;
    backend_.state.frames_left = 88;
    backend_.state.battery = std::nullopt;
    backend_.state.buttons = {{"Take picture", "TAKE"}};
    backend_.state.settings = {
        {"FLASH", "Flash mode", "", "Auto", false, {{"Auto", "FLASH 0"}, {"On", "FLASH 1"}}}};
    // The lambda reads now_ at each call, so pairing's time stands still until a test moves now_,
    // and a lock of a minute can be passed without waiting.
    server_ = std::make_unique<WebRemoteServer>(backend_, [this] { return now_; });
    // Port 0 lets the system choose a free one, so `host_` can only be built after Listen(), from
    // port(). If this fails, the test body is not run.
    ASSERT_EQ(server_->Listen({"127.0.0.1", 0}), "");
    host_ = "127.0.0.1:" + QByteArray::number(server_->port());
  }

  // Sends `bytes` on a new connection and reads the answer.
  Answer Raw(const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server_->port());
    // This may block although the server shares the thread: the system completes the connection
    // for a listening port before the server accepts it.
    EXPECT_TRUE(socket.waitForConnected(10000));
    socket.write(bytes);
    Answer answer = ReadAnswer(socket);
    // An answer that leaves the connection open costs this whole wait and gives closed == false.
    // Requests that don't test keep-alive therefore send "Connection: close".
    answer.closed =
        WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 2000);
    return answer;
  }

  // Writes a well-formed request with the right Host, so a test only supplies what it wants to
  // vary. An empty token sends no Authorization header at all.
  Answer Request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                 const QByteArray& token = {}, const QByteArray& extra = {}) {
    // `extra` is pasted in as it stands, so each header in it must bring its own "\r\n".
    QByteArray bytes = method + " " + path + " HTTP/1.1\r\nHost: " + host_ + "\r\n" + extra;
    if (!token.isEmpty()) bytes += "Authorization: Bearer " + token + "\r\n";
    // A POST states its length even when the body is empty, as "Content-Length: 0", so the server
    // can tell where the request ends.
    if (!body.isEmpty() || method == "POST") {
      bytes +=
          "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
          "\r\n";
    }
    return Raw(bytes + "Connection: close\r\n\r\n" + body);
  }

  // Pairs the way a browser does, through the HTTP endpoint. A code pairs only once, so a used one
  // is replaced first and the helper can be called again. The check is an EXPECT because ASSERT
  // cannot be used in a function that returns a value; on failure the token comes back empty.
  QByteArray PairToken() {
    if (server_->pairing().code_used()) server_->NewCode();
    const Answer answer =
        Request("POST", "/api/pair",
                "{\"code\":\"" + QByteArray::fromStdString(server_->pairing().code()) + "\"}");
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return answer.Json().value("token").toString().toUtf8();
  }

  // A WebSocket to the events path from `origin` ("" for none).
  std::unique_ptr<QWebSocket> OpenSocket(const QString& origin = {}) {
    auto socket = std::make_unique<QWebSocket>(origin);
    // open() only starts the handshake. A caller must wait for ConnectedState before it sends the
    // token.
    socket->open(QUrl(QStringLiteral("ws://%1/api/events").arg(QString::fromLatin1(host_))));
    return socket;
  }

  // Members are destroyed in reverse order, so `backend_` and `now_` must stay above `server_`,
  // which uses both until it is gone.
  FakeBackend backend_;
  std::chrono::steady_clock::time_point now_{};
  std::unique_ptr<WebRemoteServer> server_;
  QByteArray host_;
};

// The requests are chosen to be answered at different stages: the page, its script, the API with
// and without a token, an unknown path, a refused Origin, a refused Host and a body over the cap.
// A new way of answering belongs in this list.
TEST_F(WebRemoteServerTest, EveryAnswerCarriesTheSecurityHeadersAndNoCors) {
  const QByteArray token = PairToken();
  const Answer answers[] = {
      Request("GET", "/"),
      Request("GET", "/remote.js"),
      Request("GET", "/api/state", {}, token),
      Request("GET", "/api/state"),
      Request("GET", "/nowhere"),
      Request("GET", "/", {}, {}, "Origin: http://evil.example\r\n"),
      Raw("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n"),
      Raw("POST /api/command HTTP/1.1\r\nHost: " + host_ + "\r\nContent-Length: 70000\r\n\r\n"),
  };
  for (const Answer& answer : answers) {
    // Without an answer there are no headers, and at() below would throw.
    ASSERT_NE(answer.status, 0);
    // The policy is compared as a whole string, so a change to it, even of order or spacing, has
    // to be made here too.
    EXPECT_EQ(answer.headers.at("content-security-policy"),
              "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
              "connect-src 'self'; frame-ancestors 'none'")
        << answer.status;
    EXPECT_EQ(answer.headers.at("x-content-type-options"), "nosniff") << answer.status;
    // rfind(prefix, 0) looks only at the start of the name and returns 0 just when the name begins
    // with the prefix.
    for (const auto& [name, value] : answer.headers) {
      EXPECT_NE(name.rfind("access-control-", 0), 0u) << name;
    }
  }
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].headers.at("content-type").rfind("text/html", 0), 0u);
  EXPECT_TRUE(answers[0].body.contains("<script src=\"/remote.js\""));
}

TEST_F(WebRemoteServerTest, HostMustNameThisServerAndOriginItsPage) {
  struct Case {
    QByteArray headers;
    int status;
  };
  const QByteArray port = QByteArray::number(server_->port());
  const Case cases[] = {
      {"Host: " + host_ + "\r\n", 200},
      {"Host: localhost:" + port + "\r\n", 200},
      {"Host: attacker.example:" + port + "\r\n", 421},  // DNS rebinding
      {"Host: 127.0.0.1\r\n", 421},
      {"", 421},
      {"Host: " + host_ + "\r\nOrigin: http://" + host_ + "\r\n", 200},
      {"Host: " + host_ + "\r\nOrigin: http://attacker.example\r\n", 403},
  };
  for (const Case& c : cases) {
    // Raw() and not Request(), which would add a correct Host of its own.
    const Answer answer = Raw("GET / HTTP/1.1\r\n" + c.headers + "Connection: close\r\n\r\n");
    EXPECT_EQ(answer.status, c.status) << c.headers.toStdString();
  }
  // The pairing endpoint from a foreign page: refused before the code is even looked at.
  const Answer foreign =
      Request("POST", "/api/pair",
              "{\"code\":\"" + QByteArray::fromStdString(server_->pairing().code()) + "\"}", {},
              "Origin: http://attacker.example\r\n");
  // The code sent was the right one, so the 403 can only come from the Origin.
  EXPECT_EQ(foreign.status, 403);
  EXPECT_FALSE(server_->pairing().code_used());
}

TEST_F(WebRemoteServerTest, PairingAnswersAsTheRulesSay) {
  const QByteArray code = QByteArray::fromStdString(server_->pairing().code());
  // Steps aside for the one code in a million that is "000000", so `wrong` is wrong in every run.
  const QByteArray wrong = code == "000000" ? "000001" : "000000";
  auto pair = [&](const QByteArray& body) { return Request("POST", "/api/pair", body); };
  EXPECT_EQ(pair("{\"code\":\"" + wrong + "\"}").status, 403);
  EXPECT_EQ(pair("not json").status, 400);
  // The code must be a string; a JSON number could not carry leading zeros.
  EXPECT_EQ(pair("{\"code\":123456}").status, 400);
  EXPECT_EQ(Request("GET", "/api/pair").status, 405);
  const Answer paired = pair("{\"code\":\"" + code + "\"}");
  ASSERT_EQ(paired.status, 200);
  EXPECT_GE(paired.Json().value("token").toString().size(), 22);
  EXPECT_EQ(pair("{\"code\":\"" + code + "\"}").status, 410);
  // Five wrong in a row: the fifth and everything for a minute are 429.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pair("{\"code\":\"" + wrong + "\"}").status, 403) << i;
  // The wrong code tried before the pairing and the 410 do not count towards these five: four more
  // still get 403, and only this one locks.
  const Answer locked = pair("{\"code\":\"" + wrong + "\"}");
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.headers.at("retry-after"), "60");
  server_->NewCode();
  const QByteArray fresh = QByteArray::fromStdString(server_->pairing().code());
  // Even the right code is refused while locked, so drawing a new one does not lift the lock.
  EXPECT_EQ(pair("{\"code\":\"" + fresh + "\"}").status, 429);
  // One second past the 60 that Retry-After announced.
  now_ += std::chrono::seconds(61);
  EXPECT_EQ(pair("{\"code\":\"" + fresh + "\"}").status, 200);
}

TEST_F(WebRemoteServerTest, TheApiNeedsTheToken) {
  const QByteArray token = PairToken();
  // The unknown path is listed because it too must answer 401 without a token, and not tell a
  // stranger which paths exist.
  const QByteArray paths[] = {"/api/state", "/api/live", "/api/picture", "/api/nowhere"};
  for (const QByteArray& path : paths) {
    EXPECT_EQ(Request("GET", path).status, 401) << path.toStdString();
    // The real token is at the end of this one, so a comparison that accepts a partial match would
    // fail here.
    EXPECT_EQ(Request("GET", path, {}, "wrong" + token).status, 401) << path.toStdString();
    EXPECT_EQ(Request("GET", path, {}, {}, "Authorization: Basic " + token + "\r\n").status, 401);
  }
  EXPECT_EQ(Request("POST", "/api/command", "{\"command\":\"TAKE\"}").status, 401);
  EXPECT_TRUE(backend_.posted.empty());

  const Answer state = Request("GET", "/api/state", {}, token);
  ASSERT_EQ(state.status, 200);
  const QJsonObject json = state.Json();
  EXPECT_EQ(json.value("frames_taken").toInt(), 12);
  EXPECT_EQ(json.value("frames_left").toInt(), 88);
  // isNull() is false for a missing key, so this checks that the battery is sent as an explicit
  // null.
  EXPECT_TRUE(json.value("battery").isNull());
  EXPECT_EQ(json.value("settings").toArray().at(0).toObject().value("current").toString(), "Auto");
  EXPECT_EQ(Request("GET", "/api/live", {}, token).status, 204);  // no frame yet
  server_->OfferFrame("frame bytes");
  // OfferFrame() only queues the delivery. The condition is never true, so this simply runs the
  // event loop for a while and lets the server take the frame in.
  WaitUntil([] { return false; }, 50);
  const Answer frame = Request("GET", "/api/live", {}, token);
  EXPECT_EQ(frame.status, 200);
  EXPECT_EQ(frame.body, "frame bytes");
}

// Counts the queued calls an object receives.
class QueuedCalls : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A call queued to an object's thread reaches it as a MetaCall event. The base class then
    // returns false, which lets the event through; swallowing it would keep the frame from being
    // taken in.
    if (event->type() == QEvent::MetaCall) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// Live view offers frames faster than the page may take them: one call waits for the server's
// thread at a time, and it serves the newest frame.
TEST_F(WebRemoteServerTest, AFloodOfFramesQueuesOneCallAndKeepsTheNewest) {
  const QByteArray token = PairToken();
  QueuedCalls calls;
  // Installed after pairing, so that only calls caused by the offers are counted.
  server_->installEventFilter(&calls);
  std::thread camera([&] {
    for (int i = 0; i < 10000; ++i) {
      server_->OfferFrame("frame " + QByteArray::number(i));
      server_->OfferPicture("thumbnail " + QByteArray::number(i));
    }
  });
  // This thread waits here and runs no events, so all 20,000 offers are made before the server can
  // take in a single one.
  camera.join();
  QCoreApplication::processEvents();
  server_->removeEventFilter(&calls);
  EXPECT_EQ(calls.count, 2);  // one for the frames, one for the thumbnails
  EXPECT_EQ(Request("GET", "/api/live", {}, token).body, "frame 9999");
}

TEST_F(WebRemoteServerTest, CommandsGoThroughTheParser) {
  const QByteArray token = PairToken();
  struct Case {
    QByteArray body;
    int status;
  };
  // In a raw string "\n" and "\t" stay as two characters, and the JSON parser turns them into the
  // real newline and tab. The "FLUSH" case thus tries to pass a second command inside the first.
  const Case cases[] = {
      {R"({"command": "TAKE"})", 202},
      {R"({"command": "FLASH 1"})", 202},
      {R"({"command": "SET f-number f/5.6"})", 202},
      {R"({"command": "TAKE 5"})", 400},  // the strict reading: no surplus words
      {R"({"command": "SET f-number f/5.6\nFLUSH"})", 400},
      {R"({"command": "TAKE\tX"})", 400},
      {R"({"command": "NOPE"})", 400},
      {R"({"command": ""})", 400},
      {R"({"command": 5})", 400},
      {R"({"other": "TAKE"})", 400},
      {R"({"command": "TAKE")", 400},
      {R"(["TAKE"])", 400},
  };
  for (const Case& c : cases) {
    const Answer answer = Request("POST", "/api/command", c.body, token);
    EXPECT_EQ(answer.status, c.status) << c.body.toStdString();
    if (c.status == 400) {
      EXPECT_FALSE(answer.Json().value("error").toString().isEmpty()) << c.body.toStdString();
    }
  }
  // Just the three accepted commands arrive, in order and with their text unchanged.
  EXPECT_EQ(backend_.posted, (std::vector<std::string>{"TAKE", "FLASH 1", "SET f-number f/5.6"}));
  EXPECT_EQ(Request("GET", "/api/command", {}, token).status, 405);
}

TEST_F(WebRemoteServerTest, ABodyOverTheCapIsRefusedBeforeItIsSent) {
  const QByteArray token = PairToken();
  // Only the head is sent: the answer cannot wait for a gigabyte that never comes.
  const Answer huge =
      Raw("POST /api/command HTTP/1.1\r\nHost: " + host_ + "\r\nAuthorization: Bearer " + token +
          "\r\nContent-Length: 1000000000\r\n\r\n");
  EXPECT_EQ(huge.status, 413);
  // The connection has to end here: had it stayed open, the server could not tell the refused body
  // from a next request.
  EXPECT_TRUE(huge.closed);
  // A chunked body announces no length, so it cannot be judged from the head. The 411 comes
  // although no token was sent, so this is decided before the token is asked for.
  EXPECT_EQ(
      Raw("POST /api/command HTTP/1.1\r\nHost: " + host_ + "\r\nTransfer-Encoding: chunked\r\n\r\n")
          .status,
      411);
  // 64 KiB exactly is taken (and read as the JSON it is not).
  const QByteArray full(64 * 1024, ' ');
  // 400 and not 413 shows that the cap of 65536 is itself allowed; the request below announces
  // 65537, one over.
  EXPECT_EQ(Request("POST", "/api/command", full, token).status, 400);
  // A second request on a kept-alive connection is capped too.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server_->port());
  ASSERT_TRUE(socket.waitForConnected(10000));
  socket.write("GET / HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n");
  // ReadAnswer() is used directly because Raw() opens a new connection each time, and the second
  // request must travel on this one.
  EXPECT_EQ(ReadAnswer(socket).status, 200);
  socket.write("POST /api/command HTTP/1.1\r\nHost: " + host_ + "\r\nAuthorization: Bearer " +
               token + "\r\nContent-Length: 65537\r\n\r\n");
  EXPECT_EQ(ReadAnswer(socket).status, 413);
  EXPECT_TRUE(backend_.posted.empty());
}

TEST_F(WebRemoteServerTest, AHeadThatNeverEndsIsAnsweredWithATimeout) {
  // The last header is left open and no blank line follows, so the request is never complete.
  // ReadAnswer() must wait longer than the server allows for a head, or the status would stay 0.
  const Answer answer = Raw("GET / HTTP/1.1\r\nHost: " + host_ + "\r\nX-Slow: ");
  EXPECT_EQ(answer.status, 408);
  EXPECT_TRUE(answer.closed);
}

TEST_F(WebRemoteServerTest, TheEventsSocketNeedsOurOriginAndATokenFirst) {
  // A foreign page's handshake is refused before the upgrade.
  const Answer foreign = Raw("GET /api/events HTTP/1.1\r\nHost: " + host_ +
                             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
                             "dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://attacker.example\r\n\r\n");
  EXPECT_EQ(foreign.status, 403);
  // The same refusal seen by a real client: it reports disconnected without ever having reported
  // connected.
  auto refused = OpenSocket(QStringLiteral("http://attacker.example"));
  bool refused_connected = false;
  QObject::connect(refused.get(), &QWebSocket::connected, [&] { refused_connected = true; });
  bool refused_error = false;
  QObject::connect(refused.get(), &QWebSocket::disconnected, [&] { refused_error = true; });
  EXPECT_TRUE(WaitUntil([&] { return refused_error; }));
  EXPECT_FALSE(refused_connected);
  // Our own page's handshake is answered with our headers only.
  const Answer own = Raw("GET /api/events HTTP/1.1\r\nHost: " + host_ +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
                         "dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://" +
                         host_ + "\r\n\r\n");
  EXPECT_EQ(own.status, 101);
  EXPECT_EQ(own.headers.count("content-security-policy"), 1u);
  EXPECT_EQ(own.headers.at("x-content-type-options"), "nosniff");
  for (const auto& [name, value] : own.headers) {
    EXPECT_NE(name.rfind("access-control-", 0), 0u) << name;
  }

  // A wrong token is closed with 1008 at once.
  auto wrong = OpenSocket(QStringLiteral("http://") + QString::fromLatin1(host_));
  ASSERT_TRUE(WaitUntil([&] { return wrong->state() == QAbstractSocket::ConnectedState; }));
  wrong->sendTextMessage(QStringLiteral("{\"token\":\"not-a-token\"}"));
  EXPECT_TRUE(WaitUntil([&] { return wrong->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(wrong->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

  // Silence: closed with 1008 once the token's time is up.
  auto silent = OpenSocket();
  // A handshake without an Origin is let in, so from here on the token alone decides.
  ASSERT_TRUE(WaitUntil([&] { return silent->state() == QAbstractSocket::ConnectedState; }));
  // The default wait must be longer than kTokenTimeout, 5000 ms, for the close to be seen.
  EXPECT_TRUE(WaitUntil([&] { return silent->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(silent->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

TEST_F(WebRemoteServerTest, APairedSocketHearsChangesAndATokenHasAtMostFourSockets) {
  const QByteArray token = PairToken();
  const QString hello = QStringLiteral("{\"token\":\"%1\"}").arg(QString::fromLatin1(token));
  std::vector<std::unique_ptr<QWebSocket>> sockets;
  std::vector<std::vector<QJsonObject>> heard(5);
  for (int i = 0; i < 5; ++i) {
    sockets.push_back(OpenSocket(QStringLiteral("http://") + QString::fromLatin1(host_)));
    // Connected before the token is sent, so the first message cannot be missed. `i` is captured
    // by value because the loop changes it while the handler lives on.
    QObject::connect(sockets.back().get(), &QWebSocket::textMessageReceived,
                     [&heard, i](const QString& text) {
                       heard[i].push_back(QJsonDocument::fromJson(text.toUtf8()).object());
                     });
    ASSERT_TRUE(
        WaitUntil([&] { return sockets.back()->state() == QAbstractSocket::ConnectedState; }));
    sockets.back()->sendTextMessage(hello);
    // Each is taken or refused before the next comes.
    ASSERT_TRUE(WaitUntil([&] {
      return !heard[i].empty() || sockets.back()->state() == QAbstractSocket::UnconnectedState;
    }));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sockets[i]->state(), QAbstractSocket::ConnectedState) << i;
    // The first thing a paired socket hears is the whole state, without waiting for a change.
    EXPECT_EQ(heard[i].at(0).value("type").toString(), "state") << i;
  }
  EXPECT_EQ(sockets[4]->state(), QAbstractSocket::UnconnectedState);
  EXPECT_EQ(sockets[4]->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

  // A change of the state reaches them; so does what the program tells.
  backend_.state.frames_taken = 13;
  // Nothing tells the server of this change; it finds it by polling the backend every kStatePoll,
  // so the message comes a moment later.
  ASSERT_TRUE(WaitUntil([&] {
    return std::any_of(heard[0].begin(), heard[0].end(), [](const QJsonObject& m) {
      return m.value("state").toObject().value("frames_taken").toInt() == 13;
    });
  }));
  server_->Tell(QJsonObject{{"type", "saved"}, {"name", "PICT0013.JPG"}});
  // Another socket than the one checked above, to show that messages go to more than the first.
  // The whole list is searched because state messages may come in between.
  EXPECT_TRUE(WaitUntil([&] {
    return std::any_of(heard[3].begin(), heard[3].end(),
                       [](const QJsonObject& m) { return m.value("type") == "saved"; });
  }));
  // One gone leaves room for another.
  sockets[0]->close();
  // The server must have noticed the close first; until then the token still counts four sockets
  // and the next would be refused.
  ASSERT_TRUE(WaitUntil([&] { return server_->socket_count() == 3; }));
  auto again = OpenSocket();
  bool welcomed = false;
  QObject::connect(again.get(), &QWebSocket::textMessageReceived, [&] { welcomed = true; });
  ASSERT_TRUE(WaitUntil([&] { return again->state() == QAbstractSocket::ConnectedState; }));
  again->sendTextMessage(hello);
  EXPECT_TRUE(WaitUntil([&] { return welcomed; }));
}

TEST_F(WebRemoteServerTest, ThePanelShowsTheAddressAndTheCode) {
  CRemotePanel panel(*server_);
  EXPECT_EQ(panel.address_text(), QStringLiteral("http://%1/").arg(QString::fromLatin1(host_)));
  EXPECT_EQ(panel.code_text(), QString::fromStdString(server_->pairing().code()));
  PairToken();
  // The panel is not told of the pairing by the test, so it has to follow the server by itself,
  // here and for the new code below.
  EXPECT_TRUE(panel.code_text().contains(QStringLiteral("used")));
  server_->NewCode();
  EXPECT_EQ(panel.code_text(), QString::fromStdString(server_->pairing().code()));
}

}  // namespace
}  // namespace veltrop::web
