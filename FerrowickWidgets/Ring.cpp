#include "FerrowickWidgets/Ring.h"

#include "FerrowickWidgets/WidgetStyle.h"
#include "Format/Format.h"

#include <QPainter>

#include <cmath>

Ring::Ring(double fraction, const QColor &color, QWidget *parent) : QWidget(parent), fraction_(fraction), color_(color)
{
    setFixedSize(side, side);
    setAccessibleName(text());
}

QString Ring::text() const { return percentString(fraction_); }

void Ring::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the circle; keep all of it inside the frame.
    const QRectF circle = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);

    QColor track = WidgetStyle::secondary();
    track.setAlphaF(track.alphaF() * 0.25f);
    p.setPen(QPen(track, lineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);

    // Not clamped: a fraction of a whole turn or more is the full circle.
    if (fraction_ > 0) {
        QPen arc(color_, lineWidth);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        if (fraction_ >= 1)
            p.drawEllipse(circle);
        else // from the top (90°), clockwise (a negative span)
            p.drawArc(circle, 90 * 16, -int(std::lround(fraction_ * 360 * 16)));
    }

    p.setPen(WidgetStyle::primary());
    p.setFont(WidgetStyle::title3(QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
