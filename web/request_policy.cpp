/*
 * Builds the list of "host:port" texts that name this server and compares a request's headers with
 * it. Whole lower-case texts are compared, without parsing, so a missing port or a longer name
 * fails.
 */
#include "web/request_policy.h"

#include <algorithm>
#include <cctype>

#include "web/listen_address.h"

namespace veltrop::web {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

RequestPolicy::RequestPolicy(std::vector<std::string> hosts, uint16_t port) {
  hosts.push_back("localhost");
  for (const std::string& host : hosts) {
    if (!host.empty()) accepted_.push_back(Lower(HostAndPort(host, port)));
  }
}

bool RequestPolicy::IsOwnHost(const std::optional<std::string>& host) const {
  if (!host) return false;
  return std::find(accepted_.begin(), accepted_.end(), Lower(*host)) != accepted_.end();
}

bool RequestPolicy::IsOwnOrigin(const std::optional<std::string>& origin) const {
  if (!origin) return true;
  const std::string value = Lower(*origin);
  constexpr std::string_view kScheme = "http://";
  if (value.rfind(kScheme, 0) != 0) return false;
  return IsOwnHost(value.substr(kScheme.size()));
}

int RequestPolicy::Judge(const std::optional<std::string>& host,
                         const std::optional<std::string>& origin) const {
  // Host goes first: a request wrong in both gets 421.
  if (!IsOwnHost(host)) return 421;
  if (!IsOwnOrigin(origin)) return 403;
  return 0;
}

}  // namespace veltrop::web
