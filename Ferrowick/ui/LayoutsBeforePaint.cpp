#include "Ferrowick/ui/LayoutsBeforePaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

// Counts the layout requests and deferred updates delivered while it is
// installed.
class RequestCounter : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::UpdateLater)
            ++seen;
        return false;
    }
};

// Deeper than any page nests its layouts; a layout that keeps asking to run
// again is left to the event loop past it, as it would be anyway.
constexpr int maximumRounds = 32;

} // namespace

LayoutsBeforePaint::LayoutsBeforePaint(QWidget *window) : QObject(window) { window->installEventFilter(this); }

void LayoutsBeforePaint::settle()
{
    RequestCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // Each round delivers the requests posted before it; those the layouts
    // post while they run wait for the next round. A widget shown posts an
    // update of itself for later: delivered now, it is painted with the rest.
    for (int round = 0; round < maximumRounds; ++round) {
        counter.seen = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        if (counter.seen == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

bool LayoutsBeforePaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && watched == parent())
        settle();
    return false;
}
