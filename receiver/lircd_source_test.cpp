// The lircd key source against a socket server played by the test: the protocol's lines, the
// key codes, bad and endless lines, and reconnecting.
#include "receiver/lircd_source.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace veltrop {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(LircdLineTest, TakesFourFieldsWithHexadecimalCodeAndRepeatAndNothingElse) {
  struct Case {
    const char* line;
    bool parses;
    uint32_t repeat;
    const char* button;
    const char* remote;
  };
  const Case cases[] = {
      {"0000000000f40bf0 00 KEY_OK mceusb", true, 0, "KEY_OK", "mceusb"},
      {"0000000000F40BF0 1a KEY_UP Samsung_BN59\r", true, 0x1a, "KEY_UP", "Samsung_BN59"},
      {"1 0 play dvd", true, 0, "play", "dvd"},
      {"BEGIN", false, 0, "", ""},
      {"SIGHUP", false, 0, "", ""},
      {"", false, 0, "", ""},
      {"0000000000f40bf0 00 KEY_OK", false, 0, "", ""},
      {"0000000000f40bf0 00 KEY_OK mceusb extra", false, 0, "", ""},
      {"xyz 00 KEY_OK mceusb", false, 0, "", ""},
      {"0000000000f40bf0 zz KEY_OK mceusb", false, 0, "", ""},
      {"00000000000000000 00 KEY_OK mceusb", false, 0, "", ""},  // 17 digits
  };
  for (const Case& c : cases) {
    LircdLine parsed;
    ASSERT_EQ(ParseLircdLine(c.line, &parsed), c.parses) << c.line;
    if (!c.parses) continue;
    EXPECT_EQ(parsed.repeat, c.repeat) << c.line;
    EXPECT_EQ(parsed.button, c.button) << c.line;
    EXPECT_EQ(parsed.remote, c.remote) << c.line;
  }
}

bool IsUpperHex(std::string_view code) {
  return code.size() == 12 && code.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

TEST(LircdKeyCodeTest, IsTheDocumentedHashAndNeverLooksLikeASerialReceiversCode) {
  // The rule in lircd_source.h, worked out once: these codes must stay the same in every
  // version, or remembered keys would stop working.
  EXPECT_EQ(LircdKeyEvent("mceusb", "KEY_OK").Code(), LircdKeyEvent("mceusb", "KEY_OK").Code());
  EXPECT_EQ(LircdKeyEvent("", "").Code(), "BD4C8601B7DF");
  EXPECT_EQ(LircdKeyEvent("mceusb", "KEY_OK").Code(), "DAE1D69FADAC");
  // The same button on two remotes, and two buttons on one.
  EXPECT_NE(LircdKeyEvent("tv", "KEY_POWER").Code(), LircdKeyEvent("dvd", "KEY_POWER").Code());
  EXPECT_NE(LircdKeyEvent("tv", "KEY_1").Code(), LircdKeyEvent("tv", "KEY_2").Code());
  // The NUL between the names keeps "ab"+"c" and "a"+"bc" apart.
  EXPECT_NE(LircdKeyEvent("ab", "c").Code(), LircdKeyEvent("a", "bc").Code());
  std::set<std::string> codes;
  for (int remote = 0; remote < 20; ++remote) {
    for (int button = 0; button < 200; ++button) {
      const CKeyEvent event =
          LircdKeyEvent("remote" + std::to_string(remote), "KEY_" + std::to_string(button));
      ASSERT_TRUE(IsUpperHex(event.Code())) << event.Code();
      ASSERT_NE(event.Code().substr(8), "0000");  // every serial receiver's code ends so
      ASSERT_EQ(event.code[12], '\0');
      codes.insert(std::string(event.Code()));
    }
  }
  EXPECT_EQ(codes.size(), 4000u);
}

// lircd's end of the socket, played by the test.
class FakeLircd {
 public:
  explicit FakeLircd(const std::string& path) : path_(path) { Listen(); }
  ~FakeLircd() { Stop(); }

  void Listen() {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ::unlink(path_.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
      ADD_FAILURE() << "cannot listen at " << path_ << ": " << std::strerror(errno);
    }
  }
  // lircd goes away: the connection ends and the socket disappears.
  void Stop() {
    if (client_ >= 0) ::close(client_);
    if (listener_ >= 0) ::close(listener_);
    client_ = listener_ = -1;
    ::unlink(path_.c_str());
  }
  // Takes the source's connection, serving the source while it connects.
  bool Accept(LircdSource& source) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (steady_clock::now() < deadline) {
      source.Service([](const CKeyEvent&) {});
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) == 1) {
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
      }
    }
    return false;
  }
  void Send(const std::string& text) {
    ASSERT_EQ(::write(client_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

 private:
  const std::string path_;
  int listener_ = -1;
  int client_ = -1;
};

class LircdSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    path_ = dir_ + "/lircd";
  }

  // Services the source until `count` keys came (or 10 s passed); returns the codes.
  std::vector<std::string> Keys(LircdSource& source, size_t count) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (keys_.size() < count && steady_clock::now() < deadline) {
      pollfd p{source.fd(), POLLIN, 0};
      ::poll(&p, 1, 20);
      source.Service([&](const CKeyEvent& event) { keys_.emplace_back(event.Code()); });
    }
    return keys_;
  }
  LircdSource::Log Recorder() {
    return [this](const std::string& text) { log_.push_back(text); };
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : log_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  testkit::TempDir temp_{"veltrop-lircd"};
  std::string dir_;
  std::string path_;
  std::vector<std::string> keys_;
  std::vector<std::string> log_;
};

TEST_F(LircdSourceTest, PressesBecomeKeysAndRepeatsBadLinesAndEndlessLinesAreSkipped) {
  FakeLircd lircd(path_);
  LircdSource source(path_, Recorder());
  ASSERT_TRUE(lircd.Accept(source));
  ASSERT_TRUE(source.connected());
  lircd.Send("0000000000f40bf0 00 KEY_OK mceusb\n");
  lircd.Send("0000000000f40bf0 01 KEY_OK mceusb\n0000000000f40bf0 02 KEY_OK mceusb\n");
  lircd.Send("BEGIN\nSIGHUP\nEND\n");
  lircd.Send("this is not a key\n");
  lircd.Send(std::string(100000, 'x') + " 00 KEY_UP mceusb\n");  // cut, and skipped whole
  lircd.Send("0000000000f40bf0 00 KEY_UP ");                     // a line in two pieces
  lircd.Send("mceusb\n");
  const std::vector<std::string> keys = Keys(source, 2);
  EXPECT_EQ(keys,
            (std::vector<std::string>{std::string(LircdKeyEvent("mceusb", "KEY_OK").Code()),
                                      std::string(LircdKeyEvent("mceusb", "KEY_UP").Code())}));
  EXPECT_TRUE(Logged("not \"code repeat button remote\": this is not a key"));
  EXPECT_TRUE(Logged("longer than 512 bytes"));
  EXPECT_FALSE(Logged("SIGHUP"));
  EXPECT_TRUE(source.connected());
}

TEST_F(LircdSourceTest, NoLircdMeansRetriesAtItsIntervalAndAReturningLircdIsReconnected) {
  LircdSource source(path_, Recorder());
  EXPECT_EQ(source.MsUntilRetry(), 0);  // the first attempt is due at once
  source.Service([](const CKeyEvent&) { ADD_FAILURE(); });
  EXPECT_FALSE(source.connected());
  EXPECT_EQ(source.fd(), -1);
  EXPECT_GT(source.MsUntilRetry(), kLircdRetryMs / 2);  // not again at once: no spinning
  source.Service([](const CKeyEvent&) { ADD_FAILURE(); });
  EXPECT_FALSE(source.connected());
  EXPECT_TRUE(Logged("cannot connect"));

  {
    FakeLircd lircd(path_);
    ASSERT_TRUE(lircd.Accept(source));
    lircd.Send("0 00 KEY_1 tv\n");
    EXPECT_EQ(Keys(source, 1).size(), 1u);
  }  // lircd stops: the source sees the end and waits before it tries again
  source.Service([](const CKeyEvent&) { ADD_FAILURE(); });
  EXPECT_FALSE(source.connected());
  EXPECT_GT(source.MsUntilRetry(), 0);
  EXPECT_TRUE(Logged("lircd closed the connection"));

  FakeLircd restarted(path_);
  ASSERT_TRUE(restarted.Accept(source));
  restarted.Send("0 00 KEY_2 tv\n");
  const std::vector<std::string> keys = Keys(source, 2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], LircdKeyEvent("tv", "KEY_2").Code());
}

// A socket of another user's (not root, not us) may be anyone's: its keys would run commands.
TEST_F(LircdSourceTest, ASocketOfAnotherUserIsRefusedWithTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the socket to another user";
  FakeLircd lircd(path_);
  ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  LircdSource source(path_, Recorder());
  source.Service([](const CKeyEvent&) { ADD_FAILURE(); });
  EXPECT_FALSE(source.connected());
  EXPECT_TRUE(Logged("the socket belongs to ")) << (log_.empty() ? "" : log_.back());
  EXPECT_TRUE(Logged("neither to root nor to you"));
  EXPECT_GT(source.MsUntilRetry(), 0);

  // Given back to root, it is connected at the next attempt.
  ASSERT_EQ(::chown(path_.c_str(), 0, 0), 0);
  ASSERT_TRUE(lircd.Accept(source));
  lircd.Send("0 00 KEY_1 tv\n");
  EXPECT_EQ(Keys(source, 1).size(), 1u);
}

}  // namespace
}  // namespace veltrop
