#include "Ferrowick/ui/CardShadow.h"

#include "Ferrowick/ui/Theme.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// How far the blur reaches past a card's outline, as Theme::shadow pads it.
constexpr int margin = 2 * int(Theme::cardShadowBlur);
// How far into a card's sides its corners shape the shadow, past the radius:
// three box blurs of half the blur each, and a pixel of the antialiased
// outline. Beyond it, the shadow along an edge is the same at every point.
constexpr int cornerReach = 3 * int(Theme::cardShadowBlur / 2) + 1;
// The length of the pictures the edges are tiled from.
constexpr int stripLength = 128;

// One blurred shadow of a square card just large enough to have one column
// and one row where no corner reaches, and its parts in device pixels:
// `cut` columns (rows) before that middle one, the rest after it.
struct Slices {
    QImage picture;
    int cut = 0;
    QImage top, bottom, left, right; // the edges' profiles, repeated along a strip
    QImage middle;                   // the middle's one pixel, repeated
    std::optional<QColor> fill;      // the middle as a fill, for a picture of alpha alone
};

struct SlicesKey {
    qreal radius;
    bool dark;
    qreal dpr;
    bool operator==(const SlicesKey &) const = default;
};

// A shadow blurred for one size, where slices do not serve.
struct Sized {
    QSize size;
    qreal radius;
    bool dark;
    qreal dpr;
    QImage picture;
    QPointF origin;
};

struct Cache {
    QList<std::pair<SlicesKey, Slices>> slices;
    QList<Sized> sized;
    int blurs = 0;
};

Cache &cache()
{
    static Cache shared;
    return shared;
}

QImage repeated(const QImage &picture, const QRect &line, int times, bool along)
{
    // `line` is one column (along: repeated to the right) or one row.
    const QSize size = along ? QSize(times, line.height()) : QSize(line.width(), times);
    QImage out(size, picture.format());
    for (int i = 0; i < times; ++i) {
        for (int j = 0; j < (along ? line.height() : line.width()); ++j) {
            const int sx = along ? line.x() : line.x() + j, sy = along ? line.y() + j : line.y();
            const int dx = along ? i : j, dy = along ? j : i;
            if (picture.format() == QImage::Format_Alpha8)
                out.scanLine(dy)[dx] = picture.constScanLine(sy)[sx];
            else
                reinterpret_cast<QRgb *>(out.scanLine(dy))[dx] =
                    reinterpret_cast<const QRgb *>(picture.constScanLine(sy))[sx];
        }
    }
    return out;
}

const Slices &slicesFor(qreal radius, bool dark, qreal dpr)
{
    Cache &c = cache();
    const SlicesKey key{radius, dark, dpr};
    for (const auto &entry : std::as_const(c.slices))
        if (entry.first == key)
            return entry.second;
    const int k = int(std::ceil(radius)) + cornerReach;
    const int side = 2 * k + 1;
    Slices s;
    s.picture = Theme::shadow(Theme::roundedRect(QRectF(0, 0, side, side), radius), Theme::cardShadowColor(dark),
                              Theme::cardShadowBlur, dpr, nullptr);
    ++c.blurs;
    const int r = s.picture.width();
    s.cut = int(std::lround((margin + k) * dpr));
    const int after = r - s.cut - 1;
    s.top = repeated(s.picture, QRect(s.cut, 0, 1, s.cut), stripLength, true);
    s.bottom = repeated(s.picture, QRect(s.cut, r - after, 1, after), stripLength, true);
    s.left = repeated(s.picture, QRect(0, s.cut, s.cut, 1), stripLength, false);
    s.right = repeated(s.picture, QRect(r - after, s.cut, after, 1), stripLength, false);
    s.middle = repeated(repeated(s.picture, QRect(s.cut, s.cut, 1, 1), stripLength, true), QRect(0, 0, stripLength, 1),
                        stripLength, false);
    if (s.picture.format() == QImage::Format_Alpha8)
        s.fill = QColor(0, 0, 0, s.picture.constScanLine(s.cut)[s.cut]);
    c.slices.append({key, std::move(s)});
    return c.slices.last().second;
}

const Sized &sizedFor(const QSize &size, qreal radius, bool dark, qreal dpr)
{
    Cache &c = cache();
    for (const Sized &s : std::as_const(c.sized))
        if (s.size == size && s.radius == radius && s.dark == dark && s.dpr == dpr)
            return s;
    // Cards come in a few sizes; many means a resize swept through them.
    if (c.sized.size() >= 8)
        c.sized.clear();
    Sized s{size, radius, dark, dpr, {}, {}};
    s.picture = Theme::shadow(Theme::roundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius),
                              Theme::cardShadowColor(dark), Theme::cardShadowBlur, dpr, &s.origin);
    ++c.blurs;
    c.sized.append(std::move(s));
    return c.sized.last();
}

// Fills `target` (device pixels) with copies of `picture`, whose pixels
// are all alike.
void tile(QPainter &p, qreal dpr, const QRect &target, const QImage &picture)
{
    for (int y = target.top(); y <= target.bottom(); y += picture.height())
        for (int x = target.left(); x <= target.right(); x += picture.width()) {
            const QRect part = QRect(QPoint(x, y), picture.size()) & target;
            p.drawImage(QRectF(QPointF(part.topLeft()) / dpr, QSizeF(part.size()) / dpr), picture,
                        QRect(QPoint(0, 0), part.size()));
        }
}

} // namespace

CardShadow::CardShadow(QWidget *card, qreal radius) : QWidget(card->parentWidget()), card_(card), radius_(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    follow();
}

void CardShadow::follow()
{
    if (!card_)
        return;
    setGeometry(bounds(card_->geometry()));
    stackUnder(card_);
}

QRect CardShadow::bounds(const QRect &card)
{
    const int offset = int(Theme::cardShadowOffsetY);
    return card.adjusted(-margin, -margin + offset, margin + 1, margin + 1 + offset);
}

int CardShadow::blurs() { return cache().blurs; }

void CardShadow::paint(QPainter &p, const QRect &card, qreal radius, bool dark, qreal dpr, const QRegion &area)
{
    const QPoint at = card.topLeft() + QPoint(-margin, -margin + int(Theme::cardShadowOffsetY));
    // The picture of this card's size, in device pixels.
    const int width = int(std::lround((card.width() + 2 * margin) * dpr)) + 1;
    const int height = int(std::lround((card.height() + 2 * margin) * dpr)) + 1;
    const bool whole = dpr == std::round(dpr) && dpr >= 1;
    const Slices *s = whole ? &slicesFor(radius, dark, dpr) : nullptr;
    const int after = s ? s->picture.width() - s->cut - 1 : 0;
    if (!s || width - after < s->cut || height - after < s->cut) {
        const Sized &sized = sizedFor(card.size(), radius, dark, dpr);
        const QPointF place = QPointF(card.topLeft()) + sized.origin + QPointF(0, Theme::cardShadowOffsetY);
        p.save();
        for (const QRect &rect : area) {
            p.setClipRect(rect);
            p.drawImage(place, sized.picture);
        }
        p.restore();
        return;
    }
    // Where each column (row) of this card's picture comes from: the first
    // `cut` from the slices' first, the last `after` from their last, and all
    // between from their middle one.
    const QPoint origin = at * int(dpr);
    const int xs[] = {0, s->cut, width - after, width};
    const int ys[] = {0, s->cut, height - after, height};
    const int r = s->picture.width();
    for (const QRect &logical : area) {
        const QRect rect(logical.topLeft() * int(dpr), logical.size() * int(dpr));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const QRect piece = QRect(QPoint(xs[column], ys[row]), QPoint(xs[column + 1] - 1, ys[row + 1] - 1));
                const QRect target = piece.translated(origin) & rect;
                if (target.isEmpty())
                    continue;
                const QRect local = target.translated(-origin);
                if (column != 1 && row != 1) { // a corner, as it is
                    const QPoint from(column == 0 ? local.x() : local.x() - (width - r),
                                      row == 0 ? local.y() : local.y() - (height - r));
                    p.drawImage(QRectF(QPointF(target.topLeft()) / dpr, QSizeF(target.size()) / dpr), s->picture,
                                QRect(from, target.size()));
                } else if (column == 1 && row == 1) {
                    if (s->fill)
                        p.fillRect(QRectF(QPointF(target.topLeft()) / dpr, QSizeF(target.size()) / dpr), *s->fill);
                    else
                        tile(p, dpr, target, s->middle);
                } else if (column == 1) { // the top or bottom edge
                    const QImage &strip = row == 0 ? s->top : s->bottom;
                    const int y = row == 0 ? local.y() : local.y() - (height - after);
                    QRect part = target;
                    for (int x = target.left(); x <= target.right(); x += stripLength) {
                        part.setLeft(x);
                        part.setWidth(std::min(stripLength, target.right() - x + 1));
                        p.drawImage(QRectF(QPointF(part.topLeft()) / dpr, QSizeF(part.size()) / dpr), strip,
                                    QRect(0, y, part.width(), part.height()));
                    }
                } else { // the left or right edge
                    const QImage &strip = column == 0 ? s->left : s->right;
                    const int x = column == 0 ? local.x() : local.x() - (width - after);
                    QRect part = target;
                    for (int y = target.top(); y <= target.bottom(); y += stripLength) {
                        part.setTop(y);
                        part.setHeight(std::min(stripLength, target.bottom() - y + 1));
                        p.drawImage(QRectF(QPointF(part.topLeft()) / dpr, QSizeF(part.size()) / dpr), strip,
                                    QRect(x, 0, part.width(), part.height()));
                    }
                }
            }
    }
}

void CardShadow::paintEvent(QPaintEvent *event)
{
    if (!card_ || !card_->isVisible())
        return;
    QPainter p(this);
    const QRect card(card_->geometry().topLeft() - pos(), card_->size());
    paint(p, card, radius_, Theme::isDark(card_->palette()), devicePixelRatioF(), event->region());
}
