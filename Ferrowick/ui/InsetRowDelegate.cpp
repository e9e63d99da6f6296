#include "Ferrowick/ui/InsetRowDelegate.h"

#include "Ferrowick/ui/Accessible.h"

#include <QPainter>

void InsetRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The current row of a list with the keyboard's focus, as the style
    // marks it in its own lists.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
        Accessible::paintFocusRing(*painter, QRectF(option.rect).adjusted(3, 0, -3, 0), 8, option.palette);
    if (!selected && !hovered)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = option.palette.color(QPalette::Highlight);
    fill.setAlphaF(selected ? 0.22 : 0.07);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 7, 7);
    painter->restore();
}
