#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;
class QRegion;

// The soft shadow around a card. Every card's shadow is cut from one
// blurred picture per corner radius, scheme and whole pixel ratio: its
// corners copied out of that picture and every column and row between them a
// copy of its middle one, which gives the very pixels of a shadow blurred at
// the card's own size. (At a fractional pixel ratio, or for a card smaller
// than the picture's corners, a shadow is blurred for the size instead.) The
// shadow of each size is kept whole, so a repaint draws it in one piece.
//
// As a widget it stands just under its card among the card's siblings, so it
// is drawn where the card comes in the stacking order, and it follows the
// card's place; it paints only while the card is shown, and only around the
// card: the part under the card is drawn by the card itself.
class CardShadow : public QWidget {
    Q_OBJECT
public:
    // Stands under `card`, a child widget whose corners have `radius`.
    CardShadow(QWidget *card, qreal radius);

    // Places itself around the card again (after a move or resize), under it.
    void follow();

    // Paints the shadow of a card at `card` (in the painter's coordinates,
    // whole device-independent pixels) into `area`.
    static void paint(QPainter &painter, const QRect &card, qreal radius, bool dark, qreal devicePixelRatio,
                      const QRegion &area);
    // The area the shadow of a card at `card` may paint.
    static QRect bounds(const QRect &card);
    // How many shadows have been blurred so far, for the tests.
    static int blurs();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> card_;
    qreal radius_;
};
