/*
 * Pins down which listen addresses are accepted, how they are split, and how they are written
 * back. A table drives the parser through good and bad texts; the second test covers the bracket
 * rule and the loopback check.
 */
#include "web/listen_address.h"

#include <gtest/gtest.h>

namespace veltrop::web {
namespace {

TEST(ListenAddressTest, ReadsNumericAddressesAndRefusesTheRest) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    uint16_t port;
  };
  // The refused rows cover each way out of the parser: no port, a port out of range or with stray
  // characters, a name or nothing as host, and brackets missing or misplaced.
  const Case cases[] = {
      {"127.0.0.1:8765", "127.0.0.1", 8765},
      {"0.0.0.0:80", "0.0.0.0", 80},
      {"[::1]:9000", "::1", 9000},
      {"127.0.0.1:0", "127.0.0.1", 0},
      {"localhost:8765", nullptr, 0},
      {"127.0.0.1", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:80x", nullptr, 0},
      {"127.0.0.1:-1", nullptr, 0},
      {":8765", nullptr, 0},
      {"::1:8765", nullptr, 0},  // IPv6 needs its brackets
      {"[127.0.0.1]:8765", nullptr, 0},
  };
  for (const Case& c : cases) {
    const ListenAddressOrReason read = ParseListenAddress(c.text);
    if (c.host == nullptr) {
      EXPECT_FALSE(read.address) << c.text;
      EXPECT_FALSE(read.reason.empty()) << c.text;
      continue;
    }
    // Stops the test here on failure, since the next lines dereference the optional.
    ASSERT_TRUE(read.address) << c.text << ": " << read.reason;
    EXPECT_EQ(read.address->host, c.host) << c.text;
    EXPECT_EQ(read.address->port, c.port) << c.text;
  }
}

TEST(ListenAddressTest, WritesIpv6InBracketsAndKnowsLoopback) {
  EXPECT_EQ(HostAndPort("::1", 80), "[::1]:80");
  EXPECT_EQ(HostAndPort("10.0.0.2", 8765), "10.0.0.2:8765");
  EXPECT_TRUE(IsLoopback("127.0.0.1"));
  // Loopback is the whole 127 block, not just 127.0.0.1.
  EXPECT_TRUE(IsLoopback("127.1.2.3"));
  EXPECT_TRUE(IsLoopback("::1"));
  // The wildcard address listens on all interfaces, so it must not count as loopback.
  EXPECT_FALSE(IsLoopback("0.0.0.0"));
  EXPECT_FALSE(IsLoopback("192.168.1.5"));
}

}  // namespace
}  // namespace veltrop::web
