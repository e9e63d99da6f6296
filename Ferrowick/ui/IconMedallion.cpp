/*
 * Paints a rounded tile, washed and outlined in one tint, with a symbol in its middle. The static
 * paint function takes every value as an argument, so the widget's own paint event and
 * PageHeader's draw the same tile.
 */
#include "Ferrowick/ui/IconMedallion.h"

#include "Ferrowick/ui/Theme.h"

#include <QPainter>

IconMedallion::IconMedallion(const QString &symbol, const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), size_(size)
{
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void IconMedallion::setSymbol(const QString &symbol, const QColor &tint)
{
    symbol_ = symbol;
    tint_ = tint;
    update();
}

void IconMedallion::paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &tint,
                          qreal devicePixelRatio)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Theme::roundedRect(rect, cornerRadius), Theme::withOpacity(tint, 0.16));
    painter.setPen(QPen(Theme::withOpacity(tint, 0.4), 1));
    painter.setBrush(Qt::NoBrush);
    // Half the 1-point pen falls outside its path, so the path moves in by 0.5 and its radius
    // drops to 11.5 to follow the fill's corner.
    painter.drawPath(Theme::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
    // The symbol at 0.47 of the edge, semibold.
    const qreal glyph = rect.width() * 0.47;
    const QPixmap pixmap = Theme::symbol(symbol, tint, glyph, devicePixelRatio, 2.4);
    // The target is in points, the source rectangle in the pixmap's own pixels. An edge of 36
    // gives a 16.92-point glyph, 9.54 points in from each side.
    const QRectF target(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

void IconMedallion::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, size_, size_), symbol_, tint_, devicePixelRatioF());
}
