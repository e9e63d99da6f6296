/*
 * Supplies the fixed colours, fonts and symbol images the widget views draw with. The colours feed
 * the palette that prepareContainer sets on a view. The fonts take the application's font and
 * change its pixel size and weight, so they need a running QApplication. A symbol goes from a
 * resource file through recoloured SVG text and an image to a pixmap, anew on each call.
 */
#include "FerrowickWidgets/WidgetStyle.h"

#include "Platform/desktop/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Resources of a static library must be registered by name, from the global
// namespace, before first use.
static void initWidgetResources() { Q_INIT_RESOURCE(widgets); }

namespace WidgetStyle {

QColor background() { return QColor::fromRgbF(0.08f, 0.09f, 0.13f, 1.0f); }
QColor primary() { return QColor(255, 255, 255); }
QColor secondary() { return QColor(235, 235, 245, 153); } // 60 % opaque
QColor green() { return QColor(48, 209, 88); }
QColor orange() { return QColor(255, 159, 10); }
QColor red() { return QColor(255, 69, 58); }

QPalette palette()
{
    QPalette p;
    // A group left out would keep default colours, and the view would change its look when
    // inactive or disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, background());
        p.setColor(group, QPalette::Base, background());
        p.setColor(group, QPalette::WindowText, primary());
        p.setColor(group, QPalette::Text, primary());
        p.setColor(group, QPalette::ButtonText, primary());
        p.setColor(group, QPalette::PlaceholderText, secondary());
    }
    return p;
}

void prepareContainer(QWidget *view)
{
    view->setPalette(palette());
    // A child widget does not fill its background by default; the parent window's colour would
    // show through instead.
    view->setAutoFillBackground(true);
    view->setBackgroundRole(QPalette::Window);
}

namespace {
QFont sized(int pixels, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}
} // namespace

QFont title2() { return sized(20, QFont::Normal); }
QFont title3(QFont::Weight weight) { return sized(16, weight); }
QFont caption(QFont::Weight weight) { return sized(11, weight); }
QFont caption2(QFont::Weight weight) { return sized(10, weight); }

Pressure pressure(qint64 position)
{
    if (position == 1)
        return {QStringLiteral("Under pressure"), orange()};
    if (position >= 2)
        return {QStringLiteral("Critical"), red()};
    return {QStringLiteral("Healthy"), green()};
}

QString oneLine(const QString &text)
{
    QString line = text;
    // Characters are replaced one for one, so the length stays the same and a carriage return with
    // line feed becomes two spaces. The two separators are tested by name because Unicode gives
    // them categories of their own, outside the control characters.
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line;
}

QPixmap symbol(const QString &name, const QColor &color, qreal size, qreal devicePixelRatio)
{
    // Has to come before the file is opened; registering again on later calls does no harm.
    initWidgetResources();
    const std::optional<QString> path = Platform::Symbols::resourcePath(name);
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // HexRgb leaves out the alpha: secondary() is written as #ebebf5 here, and its 153 is applied
    // after rendering.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // Rounded up and at least 1, since an empty image cannot be painted on: size 13 at ratio 1.5
    // is 19.5, so 20 pixels.
    const int px = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    if (color.alpha() < 255) {
        // DestinationIn scales what is already drawn by the source's alpha, so the symbol fades as
        // a whole, without darker spots where its shapes overlap.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(image.rect(), QColor(0, 0, 0, color.alpha()));
    }
    p.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the ratio set, an image of 26 pixels at ratio 2 is laid out as 13.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace WidgetStyle
