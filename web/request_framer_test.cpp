#include "web/request_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrop::web {
namespace {

using State = RequestFramer::State;

// A framer whose policy lets everything through and records the heads it saw.
struct Recorder {
  std::vector<RequestHead> heads;
  RequestFramer framer{[this](const RequestHead& head) {
    heads.push_back(head);
    return 0;
  }};
};

std::string Post(const std::string& length_header, const std::string& body = "") {
  return "POST /api/command HTTP/1.1\r\nHost: h:1\r\n" + length_header + "\r\n\r\n" + body;
}

TEST(RequestFramerTest, JudgesEachHeadBeforeItsBody) {
  struct Case {
    std::string bytes;
    State state;
    int status;
  };
  const std::string big(kMaxHeadBytes, 'a');
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: h:1\r\n\r\n", State::kReading, 0},
      {Post("Content-Length: 65536", std::string(65536, 'x')), State::kReading, 0},
      // Refused on the head alone: nothing of the body has been sent yet.
      {Post("Content-Length: 65537"), State::kRefused, 413},
      {Post("Content-Length: 99999999999999999999999"), State::kRefused, 413},
      {Post("Transfer-Encoding: chunked"), State::kRefused, 411},
      {Post("Content-Length: 5\r\nContent-Length: 5"), State::kRefused, 400},
      {Post("Content-Length: -1"), State::kRefused, 400},
      {Post("Content-Length: 1x"), State::kRefused, 400},
      {"GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n", State::kRefused, 431},
      {"GET / HTTP/1.1\r\nX: " + big, State::kRefused, 431},  // no end in sight
      {"GARBAGE\r\n\r\n", State::kRefused, 400},
      {"GET / HTTP/2.0\r\n\r\n", State::kRefused, 400},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", State::kRefused, 400},
      {"GET / HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", State::kRefused, 400},
      {"GET /api/events HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade"
       "\r\n\r\n\x81\x85",
       State::kUpgraded, 0},
  };
  for (const Case& c : cases) {
    Recorder one_feed;
    EXPECT_EQ(one_feed.framer.Feed(c.bytes), c.state) << c.bytes.substr(0, 80);
    EXPECT_EQ(one_feed.framer.status(), c.status) << c.bytes.substr(0, 80);
    // Byte by byte, as a slow client sends it, the verdict is the same.
    Recorder byte_by_byte;
    for (char byte : c.bytes) byte_by_byte.framer.Feed(std::string_view(&byte, 1));
    EXPECT_EQ(byte_by_byte.framer.state(), c.state) << c.bytes.substr(0, 80);
    EXPECT_EQ(byte_by_byte.framer.status(), c.status) << c.bytes.substr(0, 80);
  }
}

TEST(RequestFramerTest, CountsBodiesSoTheNextHeadOnTheConnectionIsJudgedToo) {
  Recorder recorder;
  // The first body contains what looks like a head: it is body, not a request.
  const std::string first =
      Post("Content-Length: 40", "GET /x HTTP/1.1\r\nHost: a:1\r\n\r\n" + std::string(10, 'b'));
  ASSERT_EQ(first.size() - first.find("\r\n\r\n") - 4, 40u);
  EXPECT_EQ(recorder.framer.Feed(first + "GET /second HTTP/1.1\r\nHost: h:1\r\n\r\n"),
            State::kReading);
  ASSERT_EQ(recorder.heads.size(), 2u);
  EXPECT_EQ(recorder.heads[1].target, "/second");
  // A pipelined request over the cap is refused like a first one.
  EXPECT_EQ(recorder.framer.Feed(Post("Content-Length: 70000")), State::kRefused);
  EXPECT_EQ(recorder.framer.status(), 413);
}

TEST(RequestFramerTest, ThePolicyRefusesWithItsStatusAndReadsHeaders) {
  RequestFramer framer([](const RequestHead& head) {
    EXPECT_EQ(head.Header("host"), "Evil:1");  // names lower case, values as sent
    EXPECT_EQ(head.Path(), "/api/state");
    return 421;
  });
  EXPECT_EQ(framer.Feed("GET /api/state?x=1 HTTP/1.1\r\nHOST:  Evil:1 \r\n\r\n"), State::kRefused);
  EXPECT_EQ(framer.status(), 421);
  // Once refused, nothing more is read.
  EXPECT_EQ(framer.Feed("GET / HTTP/1.1\r\n\r\n"), State::kRefused);
}

}  // namespace
}  // namespace veltrop::web
