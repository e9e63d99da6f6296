#include "Ferrowick/ui/LinkButton.h"

#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPainter>

LinkButton::LinkButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(SystemStyle::caption());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached with Tab, like a link; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
}

// Room around the text for the focus ring.
QSize LinkButton::sizeHint() const { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(8, 4); }

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor tone = palette().color(QPalette::Link);
    if (!isEnabled())
        tone = Theme::withOpacity(Theme::secondary(palette()), 0.5);
    else if (isDown())
        tone = Theme::withOpacity(tone, 0.6);
    p.setPen(tone);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    if (Accessible::showsFocus(this))
        Accessible::paintFocusRing(p, rect(), 4, palette());
}
