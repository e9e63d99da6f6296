#include "Ferrowick/ui/GlassCard.h"

#include "Ferrowick/ui/CardShadow.h"
#include "Ferrowick/ui/Theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

GlassCard::GlassCard(qreal radius, QWidget *parent) : QWidget(parent), radius_(radius)
{
    setContentsMargins(padding, padding, padding, padding);
    setAttribute(Qt::WA_TranslucentBackground);
    placeShadow();
}

GlassCard::~GlassCard() { delete shadow_; }

void GlassCard::setCastsShadow(bool casts)
{
    castsShadow_ = casts;
    placeShadow();
}

// The shadow stands beside the card, under it, in the card's parent: made
// when the card comes into a parent, moved with it to another, and let go
// of without one.
void GlassCard::placeShadow()
{
    QWidget *parent = castsShadow_ ? parentWidget() : nullptr;
    if (!parent || isWindow()) {
        delete shadow_;
        return;
    }
    if (!shadow_) {
        shadow_ = new CardShadow(this, radius_);
        shadow_->show();
    } else if (shadow_->parentWidget() != parent) {
        shadow_->setParent(parent);
        shadow_->show();
    }
    shadow_->follow();
}

bool GlassCard::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange: placeShadow(); break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
        if (shadow_)
            shadow_->follow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::PaletteChange: // the other scheme's shadow
        if (shadow_)
            shadow_->update();
        break;
    default: break;
    }
    return QWidget::event(event);
}

void GlassCard::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const bool dark = Theme::isDark(palette());
    // The shadow under the card shows through its surface.
    if (shadow_)
        CardShadow::paint(p, rect(), radius_, dark, devicePixelRatioF(), event->region());
    Theme::paintCardSurface(p, rect(), radius_, dark, event->region());
}

GlassCard *glassCard(QWidget *content, qreal radius)
{
    auto *card = new GlassCard(radius);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return card;
}
