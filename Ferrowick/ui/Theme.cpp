/*
 * Supplies the application's look: its palette and fonts, tinted icons, blurred shadows and card
 * surfaces. Icons go from a symbol name to a resource path, then through a cache to an SVG
 * renderer. Shadows are drawn as a mask, blurred and then coloured. Whether a scheme is dark is
 * read from the Window colour of the palette passed in, while the card functions are told by a
 * flag.
 */
#include "Ferrowick/ui/Theme.h"

#include "Platform/desktop/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <vector>

// Resources of a static library must be registered by name, from the global
// namespace, before first use.
static void initThemeResources() { Q_INIT_RESOURCE(ferrowick); }

namespace Theme {

// The style is set before the palette because the light scheme starts from the current style's
// standard palette and changes only a few roles of it.
void applyPalette(QApplication &app, bool dark)
{
    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    QPalette p;
    if (dark) {
        p.setColor(QPalette::Window, QColor(0x1e, 0x1f, 0x24));
        p.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::Base, QColor(0x16, 0x17, 0x1b));
        p.setColor(QPalette::AlternateBase, QColor(0x24, 0x25, 0x2b));
        p.setColor(QPalette::Text, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::Button, QColor(0x2a, 0x2b, 0x31));
        p.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2b, 0x31));
        p.setColor(QPalette::ToolTipText, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x96));
        p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
        // Setting a role without a group sets it for all groups, so the disabled colours have to
        // come after the general ones.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6e, 0x6e, 0x76));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6e, 0x6e, 0x76));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6e, 0x6e, 0x76));
    } else {
        p = app.style()->standardPalette();
        p.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf6));
        p.setColor(QPalette::Highlight, QColor(0x00, 0x7a, 0xff));
    }
    // Fusion etches disabled text with a copy in the Light colour: in menus
    // it reads as embossed. Disabled text here is plain and dimmed.
    p.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    app.setPalette(p);
}

// The extra is added to the base limit; a negative one counts as 0 and cannot shrink it.
void limitPictureCache(int extraKiB) { QPixmapCache::setCacheLimit(pictureCacheKiB + std::max(0, extraKiB)); }

// Lightness runs from 0 to 255: the dark Window colour set above comes to 33, the light one to
// 245.
bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor primary(const QPalette &palette) { return palette.color(QPalette::WindowText); }

QColor secondary(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 255, 255, int(0.55 * 255)) : QColor(0, 0, 0, int(0.5 * 255));
}

// Scales the alpha the colour already has: half opacity on a half-transparent colour gives a
// quarter. rgb() sets the alpha outright instead.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor rgb(int red, int green, int blue, qreal opacity)
{
    QColor c(red, green, blue);
    c.setAlphaF(float(opacity));
    return c;
}

QFont font(qreal points, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // The size is set in pixels, so it does not vary with the screen's DPI. It is rounded and kept
    // at 1 or more, since Qt rejects a pixel size of 0.
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setWeight(weight);
    return f;
}

namespace {

// Recolours the SVG as text before parsing it, so only files that write currentColor and
// stroke-width="2" exactly so respond to the colour and stroke arguments. A file that cannot be
// opened or parsed gives a null pixmap.
QPixmap renderSvg(const QString &path, const QColor &color, qreal size, qreal dpr, qreal strokeWidth)
{
    initThemeResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth) + "\"");
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // Rounded up so that a fractional scale loses nothing: 13 at a ratio of 1.25 is 16.25, drawn
    // in 17 pixels.
    const int px = std::max(1, int(std::ceil(size * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    // The hex name put into the SVG carries no alpha. It is applied here to the finished picture,
    // so overlapping strokes do not show through one another.
    if (color.alpha() < 255) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(image.rect(), QColor(0, 0, 0, color.alpha()));
    }
    p.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap cachedSvg(const QString &path, const QColor &color, qreal size, qreal dpr, qreal strokeWidth)
{
    // Entries are not evicted, and failed renders are kept too, as null pixmaps, so a bad file is
    // tried once per key. There is no lock: call this from the GUI thread.
    static QHash<QString, QPixmap> cache;
    // Everything that affects the pixels must be in the key, or one variant would be returned for
    // another; the colour includes its alpha.
    const QString key = path + u'|' + QString::number(color.rgba(), 16) + u'|' + plainNumberString(size) + u'|' +
                        plainNumberString(dpr) + u'|' + plainNumberString(strokeWidth);
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QPixmap pixmap = renderSvg(path, color, size, dpr, strokeWidth);
    cache.insert(key, pixmap);
    return pixmap;
}

// Three box-blur passes approximate a Gaussian blur of the alpha channel.
// The pixels are reached through one pointer and the line stride: asking the
// image for each scan line costs a call (and a sharing check) per pixel.
void blurAlpha(QImage &alpha, int radius)
{
    if (radius < 1)
        return;
    const int w = alpha.width(), h = alpha.height();
    uchar *const bits = alpha.bits();
    const qsizetype stride = alpha.bytesPerLine();
    // Each run overwrites its pixels while the window still needs their old values, so it reads
    // from this copy. The longer side's length serves rows and columns alike.
    std::vector<int> line(size_t(std::max(w, h)));
    const int span = 2 * radius + 1;
    // One run of `count` pixels `step` bytes apart, starting at `first`.
    auto run = [&](uchar *first, int count, qsizetype step) {
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = first[i * step];
        int sum = 0;
        for (int i = 0; i <= radius && i < count; ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < count; ++i) {
            // The sum slides along, one value entering and one leaving, so the cost does not grow
            // with the radius. Dividing by the full span even at the ends treats pixels outside as
            // 0. With radius 1, the values 0, 90, 0 become 30, 30, 30.
            first[i * step] = uchar(sum / span);
            const int add = i + radius + 1, drop = i - radius;
            sum += (add < count ? line[size_t(add)] : 0) - (drop >= 0 ? line[size_t(drop)] : 0);
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y)
            run(bits + y * stride, w, 1);
        // Columns step by the stride, not the width, because scan lines may be padded.
        for (int x = 0; x < w; ++x)
            run(bits + x, h, stride);
    }
}

} // namespace

QPixmap symbol(const QString &name, const QColor &color, qreal size, qreal devicePixelRatio, qreal strokeWidth)
{
    const auto path = Platform::Symbols::resourcePath(name);
    // An unknown name warns on each call and gives a null pixmap; it never reaches the cache.
    if (!path) {
        qWarning("No icon for the symbol \"%s\"", qPrintable(name));
        return {};
    }
    return cachedSvg(*path, color, size, devicePixelRatio, strokeWidth);
}

QPixmap applicationIcon(qreal size, qreal devicePixelRatio)
{
    // This path bypasses renderSvg(), so it must register the resources itself. The result is not
    // cached: each call renders again.
    initThemeResources();
    QSvgRenderer renderer(Platform::Symbols::applicationIconPath());
    const int px = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    p.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // At most half of either side: a radius of 8 on a rectangle 10 high becomes 5.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QImage shadow(const QPainterPath &shape, const QColor &color, qreal blur, qreal dpr, QPointF *origin)
{
    // Leaves room for the blur to fade out. With a blur of 8 at a ratio of 2, three passes of
    // radius 8 spread 24 pixels into a margin of 32.
    const qreal margin = 2 * blur;
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    // toSize() rounds to nearest, so 100.4 would become 100 and cut the edge; the added pixel
    // covers it.
    const QSize px((bounds.size() * dpr).toSize() + QSize(1, 1));
    QImage alpha(px, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        // Moves the shape's padded corner to the image's origin. The caller gets that corner
        // through `origin` and needs it to place the shadow under the shape.
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    blurAlpha(alpha, std::max(1, int(std::lround(blur * dpr / 2))));
    QImage out(px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        // Fills with the colour, then keeps it only as far as the blurred mask allows, so the
        // colour's own alpha scales the shadow's strength.
        p.fillRect(out.rect(), color);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, alpha);
    }
    // A black shadow is its alpha alone: kept as one byte a pixel instead of
    // four, it paints the same.
    if (color.red() == 0 && color.green() == 0 && color.blue() == 0)
        out = out.convertToFormat(QImage::Format_Alpha8);
    out.setDevicePixelRatio(dpr);
    if (origin)
        *origin = bounds.topLeft();
    return out;
}

void paintCardSurface(QPainter &painter, const QRectF &rect, qreal radius, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(rect, radius), cardSurfaceFill(dark));
    // A 1-point border lying inside the shape.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(dark ? rgb(255, 255, 255, 0.11) : rgb(0, 0, 0, 0.08), 1));
    painter.setBrush(Qt::NoBrush);
    // The border's path is inset by half a point, so its radius shrinks by as much to stay
    // concentric with the fill.
    painter.drawPath(roundedRect(inner, std::max<qreal>(0, radius - 0.5)));
    painter.restore();
}

QColor cardSurfaceFill(bool dark) { return dark ? QColor(255, 255, 255, int(0.055 * 255)) : rgb(255, 255, 255, 0.72); }

QRegion cardSurfacePlainPart(const QRect &rect, qreal radius)
{
    // The border covers the outermost ring of pixels; the corners' curves
    // stay within `radius` of the sides.
    const qreal r = std::min<qreal>({radius, rect.width() / 2.0, rect.height() / 2.0});
    const int corner = int(std::ceil(r)) + 1;
    // Inside a corner, away from its curve: the square inset so far that
    // its corner lies over a pixel inside the curve's border. A card's
    // content starts there, and a figure at its top left is plain fill.
    const int inset = int(std::ceil(r - (r - 1.5) / std::sqrt(2.0))) + 1;
    // A wide, a tall and an inset rectangle together. For a 100 by 60 card of radius 12, `corner`
    // is 13 and `inset` 6, giving 98 by 34, 74 by 58 and 88 by 48. On small cards some of them
    // come out empty and add nothing.
    return QRegion(rect.adjusted(1, corner, -1, -corner)) | QRegion(rect.adjusted(corner, 1, -corner, -1)) |
           QRegion(rect.adjusted(inset, inset, -inset, -inset));
}

void paintCardSurface(QPainter &painter, const QRect &rect, qreal radius, bool dark, const QRegion &area)
{
    // Plain fill goes down as simple rectangles; only the border and corners inside `area` need
    // the costlier antialiased paths. The fill is translucent, so the two parts must not overlap
    // or the shared pixels would be filled twice.
    const QRegion plain = area & cardSurfacePlainPart(rect, radius);
    for (const QRect &part : plain)
        painter.fillRect(part, cardSurfaceFill(dark));
    const QRegion rest = (area - plain) & rect;
    if (rest.isEmpty())
        return;
    painter.save();
    // Intersecting keeps a clip the caller has set in force.
    painter.setClipRegion(rest, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    paintCardSurface(painter, QRectF(rect), radius, dark);
    painter.restore();
}

// Both colours are black apart from their alpha, so shadow() stores either as one byte a pixel.
QColor cardShadowColor(bool dark) { return dark ? rgb(0, 0, 0, 0.22) : rgb(0, 0, 0, 0.07); }

} // namespace Theme

// The same colours serve both schemes. A value outside the enumerators gives an invalid QColor.
QColor pressureColor(Core::PressureLevel level)
{
    switch (level) {
    case Core::PressureLevel::normal: return Theme::rgb(62, 207, 142);
    case Core::PressureLevel::warning: return Theme::rgb(232, 168, 76);
    case Core::PressureLevel::critical: return Theme::rgb(226, 92, 92);
    }
    return {};
}

QColor weightColor(Core::AppGroup::Weight weight, const QPalette &palette)
{
    switch (weight) {
    case Core::AppGroup::Weight::high: return Theme::rgb(226, 92, 92);
    case Core::AppGroup::Weight::medium: return Theme::rgb(232, 168, 76);
    // Only this colour depends on the palette, so it has to be fetched again when the appearance
    // changes.
    case Core::AppGroup::Weight::low: return Theme::secondary(palette);
    }
    return {};
}
