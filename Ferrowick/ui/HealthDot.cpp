/*
 * Shows a port's health as a coloured dot, either as a widget with a glow around it or as a plain
 * pixmap. Both take their tone from colour(), so they agree for the same palette. The widget keeps
 * its blurred glow between paints and makes it again only when the tone or the pixel ratio has
 * changed.
 */
#include "Ferrowick/ui/HealthDot.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

HealthDot::HealthDot(const Core::PortHealth &health, QWidget *parent) : QWidget(parent), health_(health)
{
    setAccessibleName(health.summary());
    setFixedSize(sizeHint());
}

QColor HealthDot::colour(const Core::PortHealth &health, const QPalette &palette)
{
    using SystemStyle::Colour;
    return std::visit(
        [&palette](const auto &h) {
            using T = std::decay_t<decltype(h)>;
            // The final branch takes whatever other kinds the variant holds, so a kind added later
            // compiles without a change here and shows gray.
            if constexpr (std::is_same_v<T, Core::PortHealth::Healthy>)
                return SystemStyle::colour(Colour::green, palette);
            else if constexpr (std::is_same_v<T, Core::PortHealth::Unhealthy>)
                return SystemStyle::colour(Colour::red, palette);
            else if constexpr (std::is_same_v<T, Core::PortHealth::Service>)
                return SystemStyle::colour(Colour::blue, palette);
            else
                return SystemStyle::colour(Colour::gray, palette);
        },
        health.value);
}

QPixmap HealthDot::pixmap(const Core::PortHealth &health, const QPalette &palette, qreal side, qreal dpr)
{
    // Rounded up and at least 1, because a pixmap with no pixels is null and cannot be painted on.
    const int px = std::max(1, int(std::ceil(side * dpr)));
    QPixmap out(px, px);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour(health, palette));
    // As large as the page's dot beside a line of menu text.
    const qreal d = std::min(side, std::max(diameter, side * 0.625));
    // For a side of 16, 0.625 of it is 10, so unless `diameter` is larger the dot is 10 wide and
    // starts at 3.
    p.drawEllipse(QRectF((side - d) / 2, (side - d) / 2, d, d));
    return out;
}

QSize HealthDot::sizeHint() const
{
    const int side = int(std::ceil(diameter + 2 * glowRadius));
    return {side, side};
}

void HealthDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = colour(health_, palette());
    const QRectF dot((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    QPainterPath circle;
    circle.addEllipse(dot);
    // The dot's place is not compared, because the constructor fixes the widget's size and the
    // circle therefore stays put. If the size could change, it would have to be checked here too,
    // since glowOrigin_ belongs to the stored picture.
    if (glow_.isNull() || glowTone_ != tone || glowDpr_ != devicePixelRatioF()) {
        glow_ = Theme::shadow(circle, Theme::withOpacity(tone, 0.6), glowRadius, devicePixelRatioF(), &glowOrigin_);
        glowTone_ = tone;
        glowDpr_ = devicePixelRatioF();
    }
    p.drawImage(glowOrigin_, glow_);
    p.fillPath(circle, tone);
}
