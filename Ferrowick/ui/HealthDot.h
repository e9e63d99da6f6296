#pragma once

#include "Core/PortHealth.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A 9-point dot in the colour of a port's health, with a soft glow: green
// when healthy, red when not, blue for a well-known service, grey while
// unknown.
class HealthDot : public QWidget {
    Q_OBJECT
public:
    explicit HealthDot(const Core::PortHealth &health, QWidget *parent = nullptr);

    static constexpr qreal diameter = 9;
    static constexpr qreal glowRadius = 3;
    static QColor colour(const Core::PortHealth &health, const QPalette &palette);
    // The dot alone, centred in a square of `side` points, for places that
    // take an icon (menus).
    static QPixmap pixmap(const Core::PortHealth &health, const QPalette &palette, qreal side, qreal dpr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Core::PortHealth health_;
    // The glow, blurred once per colour and pixel ratio.
    QImage glow_;
    QPointF glowOrigin_;
    QColor glowTone_;
    qreal glowDpr_ = 0;
};
