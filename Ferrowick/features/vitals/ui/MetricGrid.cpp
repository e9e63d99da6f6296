/*
 * Places widgets in a grid whose column count follows the width, and reports the height this
 * takes. One routine, place, serves both ends: the size hints only measure with it, while relayout
 * and resizeEvent also let it move the cards. Hiding or showing a card is not noticed here, so the
 * caller has to follow it with relayout.
 */
#include "Ferrowick/features/vitals/ui/MetricGrid.h"

#include <algorithm>
#include <cmath>

MetricGrid::MetricGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MetricGrid::addCard(QWidget *card)
{
    card->setParent(this);
    cards_.append(card);
    relayout();
}

// N columns need N widths and N - 1 gaps; adding one gap to the width makes this a plain division.
// 656 gives 672 / 336 = 2, while 655 gives 1.
int MetricGrid::columnCount(int width) { return std::max(1, (width + spacing) / (minColumnWidth + spacing)); }

int MetricGrid::heightForWidth(int width) const { return place(width, false); }

// The height the cards need at the present width is also the least the grid
// takes, so a page taller than its window scrolls instead of squeezing it.
QSize MetricGrid::sizeHint() const
{
    const int width = std::max(this->width(), minColumnWidth);
    return {width, heightForWidth(width)};
}

QSize MetricGrid::minimumSizeHint() const
{
    return {minColumnWidth, heightForWidth(std::max(width(), minColumnWidth))};
}

void MetricGrid::relayout()
{
    laidOutHeight_ = place(width(), true);
    updateGeometry();
}

void MetricGrid::resizeEvent(QResizeEvent *)
{
    const int height = place(width(), true);
    // Only a changed height is announced, which spares the parent layout needless passes during a
    // resize.
    if (height != laidOutHeight_) {
        laidOutHeight_ = height;
        updateGeometry();
    }
}

int MetricGrid::place(int width, bool apply) const
{
    QList<QWidget *> shown;
    for (QWidget *card : cards_) {
        // Unlike a test of isVisible(), this keeps cards that merely wait for their parent to be
        // shown, so the grid can be measured beforehand.
        if (!card->isHidden())
            shown.append(card);
    }
    if (shown.isEmpty())
        return 0;
    const int columns = columnCount(width);
    const qreal columnWidth = std::max<qreal>(0, (width - spacing * (columns - 1)) / qreal(columns));
    int top = 0;
    for (qsizetype first = 0; first < shown.size(); first += columns) {
        int rowHeight = 0;
        for (int c = 0; c < columns && first + c < shown.size(); ++c) {
            QWidget *card = shown[first + c];
            const int w = int(std::lround(columnWidth));
            const int h = card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            if (apply) {
                // Rounded from the exact column width, so errors do not add up: at width 1011
                // three columns are 326.33 wide and the third starts at 685, not 684.
                const int x = int(std::lround(c * (columnWidth + spacing)));
                card->setGeometry(x, top, w, h);
            }
        }
        top += rowHeight + spacing;
    }
    // Each row added a gap below itself; the last one is taken off.
    return top - spacing;
}
