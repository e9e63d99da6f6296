/*
 * Paints a checkable button as a sliding switch; the checked state itself stays in
 * QAbstractButton. Painting goes from back to front: track, focus ring, knob shadow, knob.
 */
#include "Ferrowick/ui/ToggleSwitch.h"

#include "Ferrowick/ui/Theme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = track.height() / 2;
    const bool dark = Theme::isDark(palette());
    QColor fill = isChecked() ? palette().color(QPalette::Highlight)
                              : (dark ? Theme::rgb(255, 255, 255, 0.16) : Theme::rgb(0, 0, 0, 0.12));
    if (!isEnabled())
        fill = Theme::withOpacity(fill, 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
    if (hasFocus()) {
        p.setPen(QPen(Theme::withOpacity(palette().color(QPalette::Highlight), 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), r + 1, r + 1);
    }
    // Leaves two points between knob and track: at the 36 by 20 size hint the track is 35 by 19,
    // the knob 15 across, and its left edge moves from 2.5 to 18.5.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    // Drawn before the knob and half a point lower, so just its lower rim shows.
    p.setBrush(Theme::rgb(0, 0, 0, 0.18));
    p.drawEllipse(QRectF(x, track.top() + 2.5, knob, knob));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
