#pragma once

#include <QImage>
#include <QWidget>

// A text drawn as a QR code, scaled to whatever size the widget is given,
// each module a sharp square.
class QRCode : public QWidget {
    Q_OBJECT
public:
    explicit QRCode(const QString &text, QWidget *parent = nullptr);

    static constexpr int pixelsPerModule = 8;
    static constexpr int quietModules = 4;

    // The QR code of the text's UTF-8 bytes (error correction M): dark
    // modules on a light ground, 8 pixels per module, with a light quiet zone
    // four modules wide. Null when the text cannot be encoded.
    static QImage image(const QString &text);

    const QString &text() const { return text_; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
};
