// The headers every answer of the web remote carries, and a whole answer as bytes for the
// places that write to a socket themselves (the gate's refusals).
//
// Pure functions: any thread.
#ifndef VELTROP_WEB_ANSWER_H_
#define VELTROP_WEB_ANSWER_H_

#include <QByteArray>
#include <QList>
#include <QPair>

namespace veltrop::web {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// The page may load only its own script, style and pictures (and blob: pictures it made), talk
// only to its own origin, and never be framed; no answer is sniffed into another type, and none
// carries a CORS header.
HeaderPairs SecurityHeaders();

// The reason phrase of `status` ("Misdirected Request").
QByteArray ReasonPhrase(int status);

// A complete HTTP/1.1 answer with a JSON body {"error": text} that closes the connection.
QByteArray RefusalBytes(int status, const QByteArray& text);

// The error text the web remote gives for `status` when it has nothing more specific.
QByteArray DefaultErrorText(int status);

}  // namespace veltrop::web

#endif  // VELTROP_WEB_ANSWER_H_
