#pragma once

#include <QObject>

class QWidget;

// Lays out whatever is still waiting to be laid out just before a window
// paints. A label whose text changes asks its parent's layout to run again;
// that layout, once run, asks its own parent's on the next turn of the event
// loop, and so on up the page. The window's paint comes after the first of
// those turns, so a new figure deep in a card was painted twice: once
// before the widgets around it had their new places and once after, each
// paint a round trip to the display. Likewise a widget shown asks to be
// updated on a later turn. Settled first, the window paints once.
class LayoutsBeforePaint : public QObject {
public:
    // Watches `window` (a top-level widget) until it goes.
    explicit LayoutsBeforePaint(QWidget *window);

    // Runs every pending layout request and deferred update, and the ones
    // they make in turn.
    static void settle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
