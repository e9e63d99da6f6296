#include "Ferrowick/ui/MemoryRing.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <tuple>

MemoryRing::MemoryRing(QWidget *parent) : QWidget(parent) { setAccessibleName(accessibleText(stats_)); }

namespace {
// Everything the ring draws from the figures: the whole percentage, the
// arc's length in sixteenths of a degree (as drawn) and its colour.
auto drawn(const Core::MemoryStats &stats)
{
    const double share = std::clamp(MemoryRing::fraction(stats), 0.0, 1.0);
    return std::make_tuple(MemoryRing::percentage(stats), share > 0, std::lround(share * 360 * 16), stats.pressure);
}
} // namespace

void MemoryRing::setStats(const Core::MemoryStats &stats)
{
    if (stats == stats_)
        return;
    // Memory moves by a few pages every pass; a change the ring cannot show
    // does not repaint it, and one it can show repaints only where it shows.
    const auto [percent, hasArc, sixteenths, pressure] = drawn(stats);
    const auto [wasPercent, hadArc, wasSixteenths, wasPressure] = drawn(stats_);
    stats_ = stats;
    setAccessibleName(accessibleText(stats_));
    if (hasArc != hadArc || pressure != wasPressure) {
        update();
        return;
    }
    if (percent != wasPercent)
        update(percentRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    if (hasArc && sixteenths != wasSixteenths)
        update(arcChange(wasSixteenths, sixteenths));
}

QRectF MemoryRing::ringRect() const
{
    const qreal side = std::min(width(), height());
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side)
        .adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
}

QRectF MemoryRing::percentRect() const
{
    const qreal big = QFontMetricsF(Theme::font(30, QFont::Bold)).height();
    const qreal block = big + 2 + QFontMetricsF(SystemStyle::caption()).height();
    return QRectF(0, height() / 2.0 - block / 2, width(), big);
}

QRect MemoryRing::arcChange(qint64 from, qint64 to) const
{
    // The arc is drawn from the top, clockwise, as a curve per quarter of
    // the circle, each starting where the circle's quarter does: a quarter
    // the arc spans whole is drawn the same at any length, while the one
    // where it ends is a part of its curve worked out anew. What changes is
    // the ends' quarters, from where each starts to the farther end, with
    // the round cap and a pixel of antialiasing around them. Each quarter of
    // a circle runs one way in x and in y, so its corners bound it.
    const QRectF ring = ringRect();
    const auto at = [&](qint64 sweep) {
        const qreal angle = qDegreesToRadians(90.0 - qreal(sweep) / 16);
        return QPointF(ring.center().x() + ring.width() / 2 * std::cos(angle),
                       ring.center().y() - ring.height() / 2 * std::sin(angle));
    };
    constexpr qint64 quarter = 90 * 16;
    const qint64 low = std::min(from, to), high = std::max(from, to);
    QRectF changed;
    for (qint64 start = low / quarter * quarter; start <= high && start < 4 * quarter; start += quarter) {
        const qint64 end = std::min(high, start + quarter);
        changed |= QRectF(at(start), at(end)).normalized();
    }
    const qreal reach = lineWidth / 2 + 2;
    return changed.adjusted(-reach, -reach, reach, reach).toAlignedRect() & rect();
}

double MemoryRing::fraction(const Core::MemoryStats &stats)
{
    return stats.total == 0 ? 0.0 : double(stats.used) / double(stats.total);
}

qint64 MemoryRing::percentage(const Core::MemoryStats &stats)
{
    const double share = std::trunc(fraction(stats) * 100);
    return std::isfinite(share) ? qint64(std::clamp(share, 0.0, 1e15)) : 0;
}

QString MemoryRing::accessibleText(const Core::MemoryStats &stats)
{
    return QStringLiteral("Memory %1 percent used, pressure %2")
        .arg(percentage(stats))
        .arg(Core::label(stats.pressure));
}

void MemoryRing::paintEvent(QPaintEvent *event)
{
    const QRectF ring = ringRect();
    const qreal dpr = devicePixelRatioF();
    const QColor trackColor = Theme::withOpacity(Theme::primary(palette()), 0.1);
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (track_.size() != pixels || track_.devicePixelRatio() != dpr || trackColor_ != trackColor) {
        track_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        track_.setDevicePixelRatio(dpr);
        track_.fill(Qt::transparent);
        QPainter t(&track_);
        t.setRenderHint(QPainter::Antialiasing);
        t.setPen(QPen(trackColor, lineWidth));
        t.drawEllipse(ring);
        trackColor_ = trackColor;
    }

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QPointF(0, 0), track_);
    const auto [percent, hasArc, sixteenths, pressure] = drawn(stats_);
    if (hasArc) {
        QPen arc(pressureColor(pressure), lineWidth);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // From the top, clockwise.
        p.drawArc(ring, 90 * 16, -int(sixteenths));
    }

    QFont big = Theme::font(30, QFont::Bold);
    const QFontMetricsF bigMetrics(big);
    const QFont small = SystemStyle::caption();
    const QFontMetricsF smallMetrics(small);
    const qreal block = bigMetrics.height() + 2 + smallMetrics.height();
    const qreal top = height() / 2.0 - block / 2;
    // Most repaints are the arc's end alone: the words are left as they are.
    const QRect words = QRectF(0, top, width(), block).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!event->region().intersects(words))
        return;
    p.setFont(big);
    p.setPen(Theme::primary(palette()));
    p.drawText(QRectF(0, top, width(), bigMetrics.height()), Qt::AlignCenter, QString::number(percent) + u'%');
    p.setFont(small);
    p.setPen(Theme::secondary(palette()));
    p.drawText(QRectF(0, top + bigMetrics.height() + 2, width(), smallMetrics.height()), Qt::AlignCenter,
               QStringLiteral("used"));
}
