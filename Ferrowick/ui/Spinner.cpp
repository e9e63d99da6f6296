/*
 * Draws a faint full ring with a 100-degree arc circling clockwise on top. The looping animation
 * made in the constructor stores the angle and asks for a repaint; the show and hide events start
 * and stop it, so a hidden spinner does no work.
 */
#include "Ferrowick/ui/Spinner.h"

#include "Ferrowick/ui/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("In progress"));
    turn_ = new QVariantAnimation(this);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(900);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        angle_ = v.toReal();
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and reaches 1 beyond the box: a 16 by 16 widget gets a 13-wide box at 1.5,
    // with half a pixel to spare.
    const qreal side = std::min(width(), height()) - 3.0;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QPen pen(Theme::withOpacity(Theme::secondary(palette()), 0.25), 2);
    p.setPen(pen);
    p.drawEllipse(box);
    pen.setColor(Theme::secondary(palette()));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts sixteenths of a degree, anticlockwise.
    p.drawArc(box, int(-angle_ * 16), 100 * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    turn_->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    turn_->stop();
    QWidget::hideEvent(event);
}
