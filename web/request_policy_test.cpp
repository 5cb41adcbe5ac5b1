/*
 * Runs Judge over pairs of Host and Origin values and checks the status for each, first for a
 * server bound to one address, then for one with several addresses and a name.
 */
#include "web/request_policy.h"

#include <gtest/gtest.h>

namespace veltrop::web {
namespace {

TEST(RequestPolicyTest, HostMustNameUsAndOriginMustBeOurPage) {
  const RequestPolicy policy({"127.0.0.1"}, 8765);
  struct Case {
    std::optional<std::string> host;
    std::optional<std::string> origin;
    int status;
  };
  // Host is judged before Origin, so the 403 rows all carry a good Host; the last one shows that
  // an own address as a mere prefix does not match.
  const Case cases[] = {
      {"127.0.0.1:8765", std::nullopt, 0},
      {"localhost:8765", std::nullopt, 0},
      {"LOCALHOST:8765", "http://localhost:8765", 0},
      {"127.0.0.1:8765", "http://127.0.0.1:8765", 0},
      {"127.0.0.1:8765", "http://localhost:8765", 0},  // both are this page
      {std::nullopt, std::nullopt, 421},
      {"", std::nullopt, 421},
      {"127.0.0.1", std::nullopt, 421},  // the port is part of it
      {"127.0.0.1:8766", std::nullopt, 421},
      {"evil.example:8765", std::nullopt, 421},  // a rebound name
      {"127.0.0.1:8765", "http://evil.example", 403},
      {"127.0.0.1:8765", "http://127.0.0.1:8766", 403},
      {"127.0.0.1:8765", "https://127.0.0.1:8765", 403},
      {"127.0.0.1:8765", "null", 403},
      {"127.0.0.1:8765", "http://127.0.0.1:8765.evil.example", 403},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy.Judge(c.host, c.origin), c.status)
        << c.host.value_or("(no host)") << " " << c.origin.value_or("(no origin)");
  }
}

TEST(RequestPolicyTest, BoundToAllTakesEachOwnAddressAndName) {
  // The IPv6 address is given bare and must be matched in brackets, as a Host header writes it.
  const RequestPolicy policy({"192.168.1.20", "10.0.0.3", "studio", "::1"}, 8080);
  EXPECT_EQ(policy.Judge("192.168.1.20:8080", "http://192.168.1.20:8080"), 0);
  EXPECT_EQ(policy.Judge("studio:8080", std::nullopt), 0);
  // Host and Origin may name different own addresses: each is checked by itself.
  EXPECT_EQ(policy.Judge("10.0.0.3:8080", "http://192.168.1.20:8080"), 0);
  EXPECT_EQ(policy.Judge("[::1]:8080", std::nullopt), 0);
  EXPECT_EQ(policy.Judge("192.168.1.21:8080", std::nullopt), 421);
}

}  // namespace
}  // namespace veltrop::web
