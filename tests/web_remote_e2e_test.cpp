// The real program with --web-remote: the lines it prints, a port it cannot have, and no token
// in what it writes.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "testing/recording_main_window.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

const std::regex kLine(R"(Web remote: http://([0-9.]+):([0-9]+)/ pairing code ([0-9]{6}))");

struct Line {
  std::string address, port, code;
};

class WebRemoteRun : public ProgramTest {
 protected:
  // The "Web remote:" lines printed so far; each must be exactly as the rule writes it.
  std::vector<Line> Lines() {
    text_ = run_->Stderr();
    std::vector<Line> lines;
    std::istringstream in(text_);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("Web remote:")) continue;
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, kLine)) << line;
      if (match.size() == 4) lines.push_back({match[1].str(), match[2].str(), match[3].str()});
    }
    return lines;
  }
  std::string text_;  // stderr, as Lines() last read it
};

// A raw request to the program; the answer's bytes.
std::string Ask(uint16_t port, const std::string& request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(10000)) return {};
  socket.write(request.data(), static_cast<qint64>(request.size()));
  QByteArray answer;
  while (socket.waitForReadyRead(5000)) answer += socket.readAll();
  return answer.toStdString();
}

TEST_F(WebRemoteRun, OnTheLoopbackOneLineAndNoWarning) {
  Start("", "", {}, {"--web-remote=127.0.0.1:0"});
  ASSERT_TRUE(WindowUp());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u) << text_;
  EXPECT_EQ(lines[0].address, "127.0.0.1");
  EXPECT_EQ(text_.find("warning"), std::string::npos) << text_;

  // Paired, the token is in the answer only: never in what the program writes.
  const uint16_t port = static_cast<uint16_t>(std::stoi(lines[0].port));
  const std::string body = "{\"code\":\"" + lines[0].code + "\"}";
  const std::string answer =
      Ask(port, "POST /api/pair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
  std::smatch token;
  ASSERT_TRUE(std::regex_search(answer, token, std::regex(R"re("token":"([A-Za-z0-9_-]+)")re")))
      << answer;
  EXPECT_EQ(run_->Stderr().find(token[1].str()), std::string::npos);
}

TEST_F(WebRemoteRun, LiveViewFramesGoToATokensHolderOnly) {
  Start("", "", {}, {"--web-remote=127.0.0.1:0", "--live-view"});
  ASSERT_TRUE(WindowUp());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u) << text_;
  const uint16_t port = static_cast<uint16_t>(std::stoi(lines[0].port));
  const std::string host = "Host: 127.0.0.1:" + lines[0].port + "\r\n";
  const std::string body = "{\"code\":\"" + lines[0].code + "\"}";
  const std::string paired = Ask(port, "POST /api/pair HTTP/1.1\r\n" + host +
                                           "Content-Length: " + std::to_string(body.size()) +
                                           "\r\nConnection: close\r\n\r\n" + body);
  std::smatch token;
  ASSERT_TRUE(std::regex_search(paired, token, std::regex(R"re("token":"([A-Za-z0-9_-]+)")re")));
  const std::string live = "GET /api/live HTTP/1.1\r\n" + host + "Connection: close\r\n";
  EXPECT_TRUE(Ask(port, live + "\r\n").starts_with("HTTP/1.1 401"));
  // The window's frames reach the token's holder too, as the camera's own picture bytes.
  std::string frame;
  EXPECT_TRUE(testkit::WaitUntil(
      [&] {
        frame = Ask(port, live + "Authorization: Bearer " + token[1].str() + "\r\n\r\n");
        return frame.starts_with("HTTP/1.1 200");
      },
      kLongWait))
      << frame.substr(0, 200);
  // The simulated camera's previews are BMP pictures, and are told as such.
  const std::string picture = frame.substr(frame.find("\r\n\r\n") + 4);
  EXPECT_TRUE(picture.starts_with("BM")) << picture.substr(0, 8);
  EXPECT_NE(frame.find("Content-Type: image/bmp"), std::string::npos) << frame.substr(0, 400);
}

TEST_F(WebRemoteRun, OnEveryAddressALineForEachAndAWarning) {
  Start("", "", {}, {"--web-remote=0.0.0.0:0"});
  ASSERT_TRUE(WindowUp());
  const auto lines = Lines();
  std::set<std::string> printed;
  for (const auto& line : lines) printed.insert(line.address);
  std::set<std::string> own;
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
      own.insert(address.toString().toStdString());
  }
  EXPECT_EQ(printed, own) << text_;
  EXPECT_EQ(printed.size(), lines.size()) << "an address printed twice: " << text_;
  EXPECT_NE(text_.find("veltrop: warning: the web remote on 0.0.0.0:"), std::string::npos) << text_;
  // The same port and code on every line.
  for (const auto& line : lines) {
    EXPECT_EQ(line.port, lines[0].port);
    EXPECT_EQ(line.code, lines[0].code);
  }
}

TEST_F(WebRemoteRun, APortInUseEndsTheStartWithTheReason) {
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  Start("", "", {}, {"--web-remote=127.0.0.1:" + std::to_string(taken.serverPort())});
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(run_->Stderr().find("The web remote cannot listen on 127.0.0.1:"), std::string::npos)
      << run_->Stderr();
  ASSERT_EQ(run_->MessageBoxes().size(), 1u);
  EXPECT_NE(run_->MessageBoxes()[0].find("cannot listen"), std::string::npos);
}

}  // namespace
}  // namespace veltrop::e2e
