/*
 * Encodes a text with libqrencode into a grayscale image and paints that image stretched over the
 * widget; a text that can't be encoded leaves the widget blank.
 */
#include "Ferrowick/features/localhost/ui/QRCode.h"

#include <QPainter>

#include <memory>
#include <qrencode.h>

QRCode::QRCode(const QString &text, QWidget *parent) : QWidget(parent), text_(text) { setAccessibleName(text); }

void QRCode::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    update();
}

QImage QRCode::image(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    // The smart pointer releases the library's result on each return path. Version 0 lets the
    // library pick the smallest symbol that fits, and a null result, as for too much data, becomes
    // a null image.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    // A symbol 25 modules wide becomes 25 + 8 = 33 modules, or 264 pixels, a side, with its first
    // module at pixel 32.
    const int modules = code->width + 2 * quietModules;
    QImage out(modules * pixelsPerModule, modules * pixelsPerModule, QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    out.fill(255);
    QPainter painter(&out);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) // the low bit marks a dark module
                painter.fillRect((x + quietModules) * pixelsPerModule, (y + quietModules) * pixelsPerModule,
                                 pixelsPerModule, pixelsPerModule, Qt::black);
        }
    }
    return out;
}

void QRCode::paintEvent(QPaintEvent *)
{
    // Made afresh at each paint: the text is short and nothing is cached.
    const QImage code = image(text_);
    if (code.isNull())
        return;
    QPainter painter(this);
    // Smoothing would blur the module edges when the image is scaled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), code);
}
