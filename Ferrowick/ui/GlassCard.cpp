#include "Ferrowick/ui/GlassCard.h"

#include "Ferrowick/ui/Theme.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <optional>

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
        const QPointF at = bounds.topLeft() + origin_ + QPointF(0, Theme::cardShadowOffsetY);
        const QRect shadowArea = QRectF(at, QSizeF(shadow_.size()) / dpr).toAlignedRect();
        if (const std::optional<QRegion> dirty = dirtyRegion(painter)) {
            // Blended one rectangle of the repaint at a time: under a plain
            // rectangular clip the picture is blended straight, while through
            // a scattered region it goes line by line.
            painter->save();
            for (const QRect &area : *dirty &shadowArea) {
                painter->setClipRect(area);
                painter->drawImage(at, shadow_);
            }
            painter->restore();
        } else {
            painter->drawImage(at, shadow_);
        }
        drawSource(painter);
    }

private:
    // What is being repainted, in the painter's coordinates, when the
    // painter only moves them (no scaling); none otherwise.
    static std::optional<QRegion> dirtyRegion(QPainter *painter)
    {
        const QTransform &toDevice = painter->deviceTransform();
        if (!painter->paintEngine() || toDevice.type() > QTransform::TxTranslate)
            return std::nullopt;
        const QRegion dirty = painter->paintEngine()->systemClip();
        if (dirty.isEmpty())
            return std::nullopt;
        const QPoint offset(qRound(toDevice.dx()), qRound(toDevice.dy()));
        if (QPointF(offset) != QPointF(toDevice.dx(), toDevice.dy()))
            return std::nullopt;
        return dirty.translated(-offset);
    }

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

void GlassCard::paintEvent(QPaintEvent *event)
{
    // A figure changing on the card repaints a small part well inside it,
    // where the surface is its plain fill: filled as rectangles, without
    // tracing the rounded outline and its border for the whole card.
    QPainter p(this);
    const bool dark = Theme::isDark(palette());
    const QRegion plain = event->region() & Theme::cardSurfacePlainPart(rect(), radius_);
    for (const QRect &area : plain)
        p.fillRect(area, Theme::cardSurfaceFill(dark));
    const QRegion rest = event->region() - plain;
    if (rest.isEmpty())
        return;
    p.setClipRegion(rest);
    Theme::paintCardSurface(p, QRectF(rect()), radius_, dark);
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
