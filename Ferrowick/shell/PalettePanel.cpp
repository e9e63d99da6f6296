#include "Ferrowick/shell/PalettePanel.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QScrollBar>

PalettePanel::PalettePanel(QWidget *parent) : QWidget(parent) { qApp->installEventFilter(this); }

void PalettePanel::adopt(QWidget *child)
{
    adopted_ << child;
    child->setAttribute(Qt::WA_OpaquePaintEvent, !kept_.isNull());
}

void PalettePanel::forget()
{
    if (!kept_.isNull()) {
        kept_ = QImage();
        setAdoptedOpaque(false);
    }
    update();
}

void PalettePanel::paintBeneath(QPainter &p, const QWidget *child, const QRect &area) const
{
    if (kept_.isNull())
        return;
    const qreal dpr = kept_.devicePixelRatio();
    const QRectF source(QPointF(child->mapTo(this, area.topLeft())) * dpr, QSizeF(area.size()) * dpr);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(area), kept_, source);
    p.restore();
}

// Paints nothing of its own: in a paint of the whole panel it reads back
// what the window drew beneath it, before its children draw over it.
void PalettePanel::paintEvent(QPaintEvent *event)
{
    if (!kept_.isNull() || !(QRegion(rect()) - event->region()).isEmpty())
        return;
    QPainter p(this);
    QBackingStore *store = window()->backingStore();
    QPaintEngine *engine = p.paintEngine();
    // Only a paint into the window's own buffer holds what lies beneath
    // (one into a fade's or a grab's image holds the palette alone).
    if (!store || !engine || engine->paintDevice() != store->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return;
    const auto *device = static_cast<const QImage *>(engine->paintDevice());
    const QRect whole = p.deviceTransform().mapRect(QRectF(rect())).toAlignedRect();
    if (!device->rect().contains(whole))
        return;
    kept_ = device->copy(whole);
    kept_.setDevicePixelRatio(device->devicePixelRatio());
    setAdoptedOpaque(true);
}

// Something beneath the panel painted again: its new pixels are kept
// from the next paint on (this one still shows the kept ones whole).
bool PalettePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && watched == window()) {
        ownPass_ = std::exchange(ownChange_, false);
        return false;
    }
    if (event->type() != QEvent::Paint || kept_.isNull() || forgetting_ || ownPass_)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w == this || isAncestorOf(w) || w->window() != window())
        return false;
    const QRect painted = static_cast<QPaintEvent *>(event)->rect();
    if (QRect(mapFrom(window(), w->mapTo(window(), painted.topLeft())), painted.size()).intersects(rect())) {
        forgetting_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                forgetting_ = false;
                forget();
            },
            Qt::QueuedConnection);
    }
    return false;
}

void PalettePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    forget();
}

void PalettePanel::changeEvent(QEvent *event)
{
    // A disabled palette is fading out through an effect, which draws it
    // apart from the window: it paints everything again, as does a new
    // theme.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        forget();
    QWidget::changeEvent(event);
}

void PalettePanel::setAdoptedOpaque(bool on)
{
    for (QWidget *w : std::as_const(adopted_))
        if (w)
            w->setAttribute(Qt::WA_OpaquePaintEvent, on);
}

PaletteList::PaletteList(PalettePanel *panel, QWidget *parent) : QScrollArea(parent), panel_(panel)
{
    panel->adopt(viewport());
    setVerticalScrollBar(new OverPanel<QScrollBar>(panel, Qt::Vertical, this));
}

void PaletteList::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    panel_->paintBeneath(p, viewport(), event->rect());
}
