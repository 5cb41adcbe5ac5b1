// A QR code of a text (the web remote's address), drawn for the window.
//
// Any thread (QImage only).
#ifndef VELTROP_WEB_QR_CODE_H_
#define VELTROP_WEB_QR_CODE_H_

#include <QImage>
#include <QString>

namespace veltrop::web {

// The QR code of `text` (UTF-8, error correction level M), `module_pixels` pixels a module,
// with the four-module quiet zone around it, black on white; a null image when the text does
// not fit into a QR code.
QImage QrCodeImage(const QString& text, int module_pixels = 4);

}  // namespace veltrop::web

#endif  // VELTROP_WEB_QR_CODE_H_
