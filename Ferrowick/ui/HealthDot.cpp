#include "Ferrowick/ui/HealthDot.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPainter>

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
    if (glow_.isNull() || glowTone_ != tone || glowDpr_ != devicePixelRatioF()) {
        glow_ = Theme::shadow(circle, Theme::withOpacity(tone, 0.6), glowRadius, devicePixelRatioF(), &glowOrigin_);
        glowTone_ = tone;
        glowDpr_ = devicePixelRatioF();
    }
    p.drawImage(glowOrigin_, glow_);
    p.fillPath(circle, tone);
}
