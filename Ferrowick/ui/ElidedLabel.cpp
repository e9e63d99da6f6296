/*
 * Paints the text itself, cut anew to the current width at each paint, while text() keeps the full
 * string.
 */
#include "Ferrowick/ui/ElidedLabel.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, QWidget *parent) : ElidedLabel(text, parent)
{
    setFont(font);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    // With Ignored, the layout disregards the full text's width, so a long name cannot push its
    // row wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    mode_ = mode;
    // The mode affects only the painting, so a repaint is enough and no new layout is needed.
    update();
}

// As tall as a line even while empty, and no wider than nothing.
QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {0, fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), mode_, box.width());
    p.drawText(box, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
}
