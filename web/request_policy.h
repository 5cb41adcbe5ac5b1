// Which Host and Origin a request to the web remote may carry.
//
// Host must name the address that was bound, or localhost, with the port: a page of another
// site that a DNS trick points at this machine sends its own name and is answered 421. Origin,
// when a browser sends one, must be the remote's own page; a request without one (curl, a
// script) is judged by Host and token alone.
//
// Plain data: any thread, once built.
#ifndef VELTROP_WEB_REQUEST_POLICY_H_
#define VELTROP_WEB_REQUEST_POLICY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrop::web {

class RequestPolicy {
 public:
  // `hosts`: the addresses (or, bound to every address, the machine's own addresses and
  // names) that may stand before ":port"; "localhost" is always among them.
  RequestPolicy(std::vector<std::string> hosts, uint16_t port);

  // Host header's value, nullopt when absent: whether it names us.
  bool IsOwnHost(const std::optional<std::string>& host) const;
  // Origin header's value: true when absent or our own page's ("http://" an own host).
  bool IsOwnOrigin(const std::optional<std::string>& origin) const;

  // The status that refuses a request with these headers (421, 403), or 0.
  int Judge(const std::optional<std::string>& host, const std::optional<std::string>& origin) const;

 private:
  std::vector<std::string> accepted_;  // "name:port", lower case
};

}  // namespace veltrop::web

#endif  // VELTROP_WEB_REQUEST_POLICY_H_
