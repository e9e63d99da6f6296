/*
 * Draws single lines of text that shorten themselves to the width they get, and collects the texts
 * of a finished view. Painting elides a temporary copy, so text(), the accessible name and
 * widgetTexts keep the full string even when less of it is visible.
 */
#include "FerrowickWidgets/TextLine.h"

#include "FerrowickWidgets/Ring.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <cmath>

TextLine::TextLine(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent), text_(text), color_(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void TextLine::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QSize TextLine::sizeHint() const
{
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text_) + 1, m.height()};
}

QSize TextLine::minimumSizeHint() const
{
    const QFontMetrics m(font());
    // A long text may shrink to three ellipses, a short one keeps its full width: with a 9 pixel
    // ellipsis the limit is 27, but a 15 pixel text asks for 16.
    return {std::min(sizeHint().width(), m.horizontalAdvance(QStringLiteral("…")) * 3), m.height()};
}

void TextLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color_);
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
    p.drawText(rect(), int(alignment_) | Qt::TextSingleLine, shown);
}

QStringList widgetTexts(const QWidget *view)
{
    QStringList texts;
    for (const QObject *child : view->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        // Tests isHidden, not isVisible, so a view whose window has not been shown yet still
        // yields its texts. Layouts are children too; the cast drops them.
        if (!w || w->isHidden())
            continue;
        if (const auto *line = qobject_cast<const TextLine *>(w))
            texts << line->text();
        else if (const auto *ring = qobject_cast<const Ring *>(w))
            texts << ring->text();
        else if (const auto *label = qobject_cast<const QLabel *>(w); label && !label->text().isEmpty())
            texts << label->text();
        texts << widgetTexts(w);
    }
    return texts;
}
