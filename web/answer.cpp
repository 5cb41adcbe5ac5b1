/*
 * Builds the parts that HTTP answers share and joins them into a complete refusal. RefusalBytes
 * draws on SecurityHeaders and ReasonPhrase, while its callers pick the text, which the connection
 * gate takes from DefaultErrorText. SecurityHeaders is also read when a WebSocket handshake answer
 * is rewritten, so a header added to that list reaches both paths. Nothing is kept between calls.
 */
#include "web/answer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace veltrop::web {

HeaderPairs SecurityHeaders() {
  return {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
       "connect-src 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
}

QByteArray ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 421:
      return "Misdirected Request";
    case 426:
      return "Upgrade Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// A status without its own text falls back to its reason phrase in lower case: 429 gives "too many
// requests", and an unlisted 500 gives "error". The sizes named for 413 and 431 are plain
// literals, so they do not follow a change of the limits themselves.
QByteArray DefaultErrorText(int status) {
  switch (status) {
    case 400:
      return "malformed request";
    case 401:
      return "a paired token is needed (Authorization: Bearer TOKEN)";
    case 403:
      return "this origin may not use the web remote";
    case 404:
      return "no such page";
    case 405:
      return "method not allowed here";
    case 408:
      return "the request took too long";
    case 411:
      return "a request body needs a Content-Length";
    case 413:
      return "the request body is over 64 KiB";
    case 421:
      return "the Host header does not name this web remote";
    case 431:
      return "the request head is over 8 KiB";
    case 503:
      return "too many connections";
    default:
      return ReasonPhrase(status).toLower();
  }
}

QByteArray RefusalBytes(int status, const QByteArray& text) {
  // The body comes first because Content-Length needs its size in bytes: the text "gone" gives
  // {"error":"gone"}, 16 bytes. Going through QJsonObject escapes quotes and control characters in
  // the text.
  const QByteArray body =
      QJsonDocument(QJsonObject{{"error", QString::fromUtf8(text)}}).toJson(QJsonDocument::Compact);
  QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
  // Each header brings its own line end, so the list can grow without touching the fixed headers
  // that follow; the empty line after Connection ends the head.
  for (const auto& [name, value] : SecurityHeaders()) bytes += name + ": " + value + "\r\n";
  bytes += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  return bytes;
}

}  // namespace veltrop::web
