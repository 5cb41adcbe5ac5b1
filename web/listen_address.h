// Where the web remote listens: "ADDRESS:PORT" as the user writes it after --web-remote=.
//
// Pure functions: any thread.
#ifndef VELTROP_WEB_LISTEN_ADDRESS_H_
#define VELTROP_WEB_LISTEN_ADDRESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrop::web {

struct ListenAddress {
  std::string host = "127.0.0.1";  // a numeric address; IPv6 without its brackets
  uint16_t port = 8765;            // 0: any free port (the one bound is told on start)
};

struct ListenAddressOrReason {
  std::optional<ListenAddress> address;
  std::string reason;  // "" when read
};

// Reads "127.0.0.1:8765", "0.0.0.0:8765" or "[::1]:8765". A name ("localhost", "myhost") is
// refused: the Host check needs to know exactly what was bound.
ListenAddressOrReason ParseListenAddress(std::string_view text);

// Whether only this machine can reach `host` (127.0.0.0/8, ::1).
bool IsLoopback(const std::string& host);

// How `address` is written in a URL and a Host header: "127.0.0.1:8765", "[::1]:8765".
std::string HostAndPort(const std::string& host, uint16_t port);

}  // namespace veltrop::web

#endif  // VELTROP_WEB_LISTEN_ADDRESS_H_
