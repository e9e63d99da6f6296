#include "Ferrowick/ui/BrandBackground.h"

#include "Ferrowick/ui/Theme.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace {
// The backdrop is smooth throughout: kept at half the resolution, its copy
// takes a quarter of the memory of a window's worth of pixels, and is
// stretched back when it is drawn.
constexpr qreal cacheScale = 0.5;

void glow(QPainter &p, const QRectF &rect, QPointF centre, qreal radius, const QColor &tint, qreal opacity,
          bool withMiddle)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, Theme::withOpacity(tint, opacity));
    if (withMiddle)
        g.setColorAt(0.5, Theme::withOpacity(tint, opacity / 2));
    g.setColorAt(1, Theme::withOpacity(tint, 0));
    p.fillRect(rect, g);
}
} // namespace

BrandBackground::BrandBackground(const QColor &tint, QWidget *parent) : QWidget(parent), shown_(tint), target_(tint)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(tintAnimationMs);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        shown_ = v.value<QColor>();
        update();
    });
}

void BrandBackground::setTint(const QColor &tint)
{
    if (tint == target_)
        return;
    target_ = tint;
    animation_->stop();
    animation_->setStartValue(shown_);
    animation_->setEndValue(tint);
    animation_->start();
}

void BrandBackground::paint(QPainter &p, const QRectF &rect, const QColor &tint, bool dark)
{
    p.save();
    QLinearGradient base(rect.topLeft(), rect.bottomRight());
    base.setColorAt(0, dark ? Theme::rgb(19, 22, 37) : Theme::rgb(247, 248, 252));
    base.setColorAt(1, dark ? Theme::rgb(7, 8, 15) : Theme::rgb(233, 235, 243));
    p.fillRect(rect, base);
    const QPointF c = rect.center();
    glow(p, rect, c + QPointF(-230, -250), 320, tint, 0.28, true);
    glow(p, rect, c + QPointF(270, 260), 300, tint, 0.15, true);
    glow(p, rect, QPointF(rect.left() + rect.width() * 0.5, rect.top() - rect.height() * 0.05), 650, tint, 0.2, false);
    p.restore();
}

void BrandBackground::paintEvent(QPaintEvent *event)
{
    if (width() <= 0 || height() <= 0)
        return;
    const bool dark = Theme::isDark(palette());
    const qreal scale = devicePixelRatioF() * cacheScale; // cache pixels per unit
    const QSize pixels = (QSizeF(size()) * scale).toSize().expandedTo(QSize(1, 1));
    if (cache_.size() != pixels || cache_.devicePixelRatio() != scale || cachedTint_ != shown_ || cachedDark_ != dark) {
        // Scaled by hand: a painter does not shrink onto a picture whose pixel
        // ratio is below one. The ratio is kept only to tell a stale copy.
        QImage image(pixels, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            painter.scale(qreal(pixels.width()) / width(), qreal(pixels.height()) / height());
            paint(painter, QRectF(rect()), shown_, dark);
        }
        cache_ = QPixmap::fromImage(std::move(image));
        cache_.setDevicePixelRatio(scale);
        cachedTint_ = shown_;
        cachedDark_ = dark;
        ++renders_;
    }
    // One copy per rectangle of what is to be repainted, each clipped to its
    // own rectangle: an opaque picture under a plain rectangular clip is
    // copied (stretched pixel by pixel), while the bounding rectangle of a
    // scattered region would be blended through the region, line by line.
    QPainter p(this);
    for (const QRect &area : event->region()) {
        p.setClipRect(area);
        const qreal sx = qreal(cache_.width()) / width(), sy = qreal(cache_.height()) / height();
        p.drawPixmap(QRectF(area), cache_, QRectF(area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy));
    }
}
