#include "Ferrowick/ui/GlassCard.h"

#include "Ferrowick/ui/Theme.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintDevice>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Draws the card's shadow outside its rectangle, then the card itself
// straight onto the window. The shadow is a picture made once for each size,
// scheme and pixel ratio: repainting a label on the card copies the part of
// the picture under the label instead of rendering the whole card off screen
// and blurring it again, as a drop-shadow effect does.
class CardShadow : public QGraphicsEffect {
public:
    explicit CardShadow(GlassCard *card) : QGraphicsEffect(card), card_(card) {}

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const qreal margin = 2 * Theme::cardShadowBlur;
        return rect.united(rect.adjusted(-margin, -margin, margin, margin).translated(0, Theme::cardShadowOffsetY));
    }

    int renders() const { return renders_; }

protected:
    void draw(QPainter *painter) override
    {
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const bool dark = Theme::isDark(card_->palette());
        if (shadow_.isNull() || bounds.size() != size_ || dark != dark_ || dpr != dpr_) {
            shadow_ = Theme::shadow(Theme::roundedRect(QRectF(QPointF(), bounds.size()), card_->radius()),
                                    Theme::cardShadowColor(dark), Theme::cardShadowBlur, dpr, &origin_);
            size_ = bounds.size();
            dark_ = dark;
            dpr_ = dpr;
            ++renders_;
        }
        painter->drawImage(bounds.topLeft() + origin_ + QPointF(0, Theme::cardShadowOffsetY), shadow_);
        drawSource(painter);
    }

private:
    GlassCard *card_;
    QImage shadow_;
    QPointF origin_;
    QSizeF size_;
    bool dark_ = false;
    qreal dpr_ = 0;
    int renders_ = 0;
};

} // namespace

GlassCard::GlassCard(qreal radius, QWidget *parent) : QWidget(parent), radius_(radius)
{
    setContentsMargins(padding, padding, padding, padding);
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow falls outside the card, where only an effect may paint.
    setGraphicsEffect(new CardShadow(this));
}

int GlassCard::shadowRenders() const
{
    const auto *shadow = dynamic_cast<const CardShadow *>(graphicsEffect());
    return shadow ? shadow->renders() : 0;
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Theme::paintCardSurface(p, QRectF(rect()), radius_, Theme::isDark(palette()));
}

void GlassCard::changeEvent(QEvent *event)
{
    // The other scheme's shadow is drawn at the next paint.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

GlassCard *glassCard(QWidget *content, qreal radius)
{
    auto *card = new GlassCard(radius);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return card;
}
