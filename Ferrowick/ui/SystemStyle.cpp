/*
 * Keeps colours derived from a widget's palette up to date by giving the widget a child object
 * that reruns a callback when the palette changes. The text and symbol helpers only supply such
 * callbacks.
 */
#include "Ferrowick/ui/SystemStyle.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace SystemStyle {

namespace {

class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget *widget, std::function<void(QWidget *)> apply)
        : QObject(widget), widget_(widget), apply_(std::move(apply))
    {
        widget->installEventFilter(this);
        apply_(widget_);
    }

    void applyAgain() { apply_(widget_); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Setting a colour changes the palette once more; the second time
        // round it is already right and Qt sends nothing.
        if (watched == widget_ && event->type() == QEvent::PaletteChange && !applying_) {
            applying_ = true;
            apply_(widget_);
            applying_ = false;
        }
        return false;
    }

private:
    QWidget *widget_;
    std::function<void(QWidget *)> apply_;
    bool applying_ = false;
};

} // namespace

void followPalette(QWidget *widget, std::function<void(QWidget *)> apply)
{
    // The widget owns the follower as its child. A second call adds another follower beside the
    // first instead of replacing it.
    new PaletteFollower(widget, std::move(apply));
}

void followPaletteAgain(QWidget *widget)
{
    // This walks the live child list, so a callback must not add or remove children of the widget.
    for (QObject *child : widget->children())
        if (auto *follower = dynamic_cast<PaletteFollower *>(child))
            follower->applyAgain();
}

void setTextTone(QWidget *widget, std::function<QColor(const QPalette &)> tone)
{
    followPalette(widget, [tone = std::move(tone)](QWidget *w) {
        // On later runs this palette already holds the tone's own result, so a tone should read
        // roles not written here, as Theme::secondary() reads Window.
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, tone(p));
        p.setColor(QPalette::Text, tone(p));
        w->setPalette(p);
    });
}

void setSecondaryText(QWidget *widget)
{
    setTextTone(widget, [](const QPalette &p) { return Theme::secondary(p); });
}

void setSymbol(QLabel *label, const QString &symbol, qreal size, std::function<QColor(const QPalette &)> tone)
{
    followPalette(label, [symbol, size, tone = std::move(tone)](QWidget *w) {
        // The cast holds because the follower hands back the label it was given.
        auto *l = static_cast<QLabel *>(w);
        l->setPixmap(Theme::symbol(symbol, tone(l->palette()), size, l->devicePixelRatioF()));
    });
}

} // namespace SystemStyle
