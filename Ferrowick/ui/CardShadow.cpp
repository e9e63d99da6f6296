#include "Ferrowick/ui/CardShadow.h"

#include "Ferrowick/ui/Theme.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace {

// How far the blur reaches past a card's outline, as Theme::shadow pads it.
constexpr int margin = 2 * int(Theme::cardShadowBlur);
// How far into a card's sides its corners shape the shadow, past the radius:
// three box blurs of half the blur each, and a pixel of the antialiased
// outline. Beyond it, the shadow along an edge is the same at every point.
constexpr int cornerReach = 3 * int(Theme::cardShadowBlur / 2) + 1;
// What the pictures of cards' sizes may hold together, in bytes: a few pages'
// worth of cards, well short of the window's own backing store.
constexpr qsizetype sizedBudget = 16 << 20;

// One blurred shadow of a square card just large enough to have one column
// and one row where no corner reaches: `cut` columns (rows) before that
// middle one, the rest after it, in device pixels.
struct Slices {
    QImage picture;
    int cut = 0;
};

struct SlicesKey {
    qreal radius;
    bool dark;
    qreal dpr;
    bool operator==(const SlicesKey &) const = default;
};

// The shadow of a card of one size, drawn in one piece.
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
    QList<Sized> sized; // the most recently used last
    int blurs = 0;
};

Cache &cache()
{
    static Cache shared;
    return shared;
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
    s.cut = int(std::lround((margin + k) * dpr));
    c.slices.append({key, std::move(s)});
    return c.slices.last().second;
}

// The shadow of a card `width` by `height` device pixels cut from the
// slices: the corners as they are, every column (row) between them a copy
// of the middle one.
QImage cutFrom(const Slices &s, int width, int height)
{
    const QImage &from = s.picture;
    const int r = from.width(), after = r - s.cut - 1;
    auto source = [&](int i, int length) { return i < s.cut ? i : i >= length - after ? i - (length - r) : s.cut; };
    QImage out(width, height, from.format());
    const int bytes = from.depth() / 8;
    for (int y = 0; y < height; ++y) {
        const uchar *line = from.constScanLine(source(y, height));
        uchar *to = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            std::memcpy(to + x * bytes, line + source(x, width) * bytes, bytes);
    }
    out.setDevicePixelRatio(from.devicePixelRatio());
    return out;
}

// The shadow of a card of `size`: cut from the slices at a whole pixel
// ratio, blurred for the size where they do not serve (a fractional ratio,
// or a card smaller than their corners).
const Sized &sizedFor(const QSize &size, qreal radius, bool dark, qreal dpr)
{
    Cache &c = cache();
    for (qsizetype i = c.sized.size() - 1; i >= 0; --i) {
        const Sized &s = c.sized[i];
        if (s.size == size && s.radius == radius && s.dark == dark && s.dpr == dpr) {
            c.sized.move(i, c.sized.size() - 1);
            return c.sized.last();
        }
    }
    Sized s{size, radius, dark, dpr, {}, {}};
    // The picture of this card's size, in device pixels.
    const int width = int(std::lround((size.width() + 2 * margin) * dpr)) + 1;
    const int height = int(std::lround((size.height() + 2 * margin) * dpr)) + 1;
    const bool whole = dpr == std::round(dpr) && dpr >= 1;
    const Slices *slices = whole ? &slicesFor(radius, dark, dpr) : nullptr;
    const int after = slices ? slices->picture.width() - slices->cut - 1 : 0;
    if (slices && width - after >= slices->cut && height - after >= slices->cut) {
        s.picture = cutFrom(*slices, width, height);
        s.origin = QPointF(-margin, -margin);
    } else {
        s.picture = Theme::shadow(Theme::roundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius),
                                  Theme::cardShadowColor(dark), Theme::cardShadowBlur, dpr, &s.origin);
        ++c.blurs;
    }
    qsizetype held = s.picture.sizeInBytes();
    for (const Sized &kept : std::as_const(c.sized))
        held += kept.picture.sizeInBytes();
    while (!c.sized.isEmpty() && held > sizedBudget) {
        held -= c.sized.first().picture.sizeInBytes();
        c.sized.removeFirst();
    }
    c.sized.append(std::move(s));
    return c.sized.last();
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
    const QRect around = bounds(card_->geometry());
    setGeometry(around);
    // The card draws the part of its shadow that lies under it (see
    // GlassCard), so a repaint within the card never reaches this widget.
    const QRegion ring = QRegion(rect()) - card_->geometry().translated(-around.topLeft());
    if (mask() != ring)
        setMask(ring);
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
    // One picture for the card's size, drawn once per rectangle of the
    // repaint: a plain rectangular clip blends it straight, and one drawing
    // costs far less than one for each corner and piece of edge.
    const Sized &sized = sizedFor(card.size(), radius, dark, dpr);
    const QPointF place = QPointF(card.topLeft()) + sized.origin + QPointF(0, Theme::cardShadowOffsetY);
    const QRect reach = bounds(card);
    p.save();
    for (const QRect &rect : area) {
        if (!rect.intersects(reach))
            continue;
        p.setClipRect(rect);
        p.drawImage(place, sized.picture);
    }
    p.restore();
}

void CardShadow::paintEvent(QPaintEvent *event)
{
    if (!card_ || !card_->isVisible())
        return;
    QPainter p(this);
    const QRect card(card_->geometry().topLeft() - pos(), card_->size());
    paint(p, card, radius_, Theme::isDark(card_->palette()), devicePixelRatioF(), event->region());
}
