#include "Ferrowick/ui/GlassCard.h"

#include "Ferrowick/ui/Theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>

GlassCard::GlassCard(qreal radius, QWidget *parent) : QWidget(parent), radius_(radius)
{
    setContentsMargins(padding, padding, padding, padding);
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow falls outside the card, which only an effect may paint.
    auto *effect = new QGraphicsDropShadowEffect(this);
    effect->setOffset(0, Theme::cardShadowOffsetY);
    effect->setBlurRadius(2 * Theme::cardShadowBlur);
    setGraphicsEffect(effect);
    updateShadow();
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Theme::paintCardSurface(p, QRectF(rect()), radius_, Theme::isDark(palette()));
}

void GlassCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        updateShadow();
    QWidget::changeEvent(event);
}

void GlassCard::updateShadow()
{
    if (auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()))
        effect->setColor(Theme::cardShadowColor(Theme::isDark(palette())));
}

GlassCard *glassCard(QWidget *content, qreal radius)
{
    auto *card = new GlassCard(radius);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return card;
}
