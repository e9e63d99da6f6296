/*
 * Shows keyboard focus through a child widget laid over the button's content. Focus changes show
 * or hide that child, and resizing fits it to the button.
 */
#include "Ferrowick/ui/PlainButton.h"

#include "Ferrowick/ui/Accessible.h"

#include <QPainter>

namespace {

// Drawn over the button's content, which would cover a ring the button drew.
class FocusRing : public QWidget {
public:
    FocusRing(QWidget *button, const qreal &radius) : QWidget(button), radius_(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Accessible::paintFocusRing(p, rect(), radius_, palette());
    }

private:
    // A reference to the button's own focusRadius_, so a radius set later is used at the next
    // paint.
    const qreal &radius_;
};

} // namespace

PlainButton::PlainButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    ring_ = new FocusRing(this, focusRadius_);
}

// The base class leaves this pure virtual; the content's child widgets do the drawing.
void PlainButton::paintEvent(QPaintEvent *) {}

bool PlainButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void PlainButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    syncRing();
}

void PlainButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    syncRing();
}

void PlainButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    ring_->setGeometry(rect());
}

void PlainButton::syncRing()
{
    ring_->setVisible(Accessible::showsFocus(this));
    // Content added after the constructor stacks above the ring, so it is raised again at each
    // focus change.
    ring_->raise();
}
