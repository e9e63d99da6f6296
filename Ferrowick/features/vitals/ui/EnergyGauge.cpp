/*
 * Paints a faint track and over it a yellow fill whose length follows the share fixed at
 * construction.
 */
#include "Ferrowick/features/vitals/ui/EnergyGauge.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// NaN and infinities become 0; other shares are clamped.
EnergyGauge::EnergyGauge(double share, QWidget *parent)
    : QWidget(parent), share_(std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 0.0)
{
    setFixedSize(90, 6);
}

void EnergyGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    p.setBrush(Theme::withOpacity(Theme::primary(palette()), 0.12));
    p.drawRoundedRect(track, 3, 3);
    if (share_ > 0) {
        p.setBrush(SystemStyle::colour(SystemStyle::Colour::yellow, palette()));
        // The least width is twice the corner radius, so a share of 0.02, 1.8 points wide, still
        // shows as a round dot.
        p.drawRoundedRect(QRectF(0, 0, std::max(6.0, track.width() * share_), track.height()), 3, 3);
    }
}
