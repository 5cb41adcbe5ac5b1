/*
 * Turns the user's ADDRESS:PORT text into a numeric host and a port, and writes such a pair back.
 * The host travels without brackets: ParseListenAddress strips them and HostAndPort adds them
 * again for IPv6.
 */
#include "web/listen_address.h"

#include <QHostAddress>
#include <QString>

#include <charconv>

namespace veltrop::web {

ListenAddressOrReason ParseListenAddress(std::string_view text) {
  // The last colon splits the text, so "[::1]:8765" gives "[::1]" and "8765". An unbracketed
  // "::1:8765" also splits, into "::1" and "8765", and is refused only by the bracket check below.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) {
    return {std::nullopt, "needs ADDRESS:PORT, such as 127.0.0.1:8765"};
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // Parsing stops at the first non-digit, so "80x" reads 80 but ends early. The range test must
  // precede the cast to uint16_t, where 65536 would wrap to 0.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return {std::nullopt, "the port must be a number from 0 to 65535"};
  }
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  QHostAddress address;
  if (host.empty() || !address.setAddress(QString::fromLatin1(host.data(), host.size()))) {
    return {std::nullopt, "the address must be numeric, such as 127.0.0.1 or 0.0.0.0"};
  }
  const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
  // Refuses both mismatches: IPv6 without brackets and IPv4 within them.
  if (v6 != bracketed) {
    return {std::nullopt, "an IPv6 address is written in brackets, such as [::1]:8765"};
  }
  ListenAddress result;
  result.host = address.toString().toStdString();
  result.port = static_cast<uint16_t>(port);
  return {result, {}};
}

bool IsLoopback(const std::string& host) {
  return QHostAddress(QString::fromStdString(host)).isLoopback();
}

std::string HostAndPort(const std::string& host, uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace veltrop::web
