/*
 * Arranges child widgets in rows of equal-width columns and derives the height from the width.
 * Measuring and placing share layoutFor: the size hints and heightForWidth ask it for a height
 * alone, while a resize also lets it set the tiles' geometry, so both agree on columns and row
 * heights.
 */
#include "Ferrowick/ui/TileGrid.h"

#include <algorithm>
#include <cmath>

TileGrid::TileGrid(int minimumTileWidth, int spacing, QWidget *parent)
    : QWidget(parent), minimumTileWidth_(std::max(1, minimumTileWidth)), spacing_(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::addTile(QWidget *tile)
{
    tile->setParent(this);
    tiles_ << tile;
    updateGeometry();
}

// A row of n tiles has n - 1 gaps, so one spacing is added to the width before dividing: with
// tiles of 100 and gaps of 10, a width of 320 gives 330 / 110 = 3 columns.
int TileGrid::columns(int width) const { return std::max(1, (width + spacing_) / (minimumTileWidth_ + spacing_)); }

QSize TileGrid::sizeHint() const
{
    const int n = int(std::max<qsizetype>(1, tiles_.size()));
    const int width = n * minimumTileWidth_ + (n - 1) * spacing_;
    return {width, heightForWidth(width)};
}

QSize TileGrid::minimumSizeHint() const
{
    const int n = int(std::max<qsizetype>(1, tiles_.size()));
    return {minimumTileWidth_, heightForWidth(n * minimumTileWidth_)};
}

void TileGrid::resizeEvent(QResizeEvent *) { layoutFor(width(), true); }

int TileGrid::layoutFor(int width, bool place) const
{
    if (tiles_.isEmpty())
        return 0;
    const int cols = columns(width);
    const qreal tileWidth = (width - spacing_ * (cols - 1)) / qreal(cols);
    int y = 0;
    for (qsizetype start = 0; start < tiles_.size(); start += cols) {
        const qsizetype end = std::min<qsizetype>(start + cols, tiles_.size());
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i)
            rowHeight = std::max(rowHeight, tiles_[i]->sizeHint().height());
        for (qsizetype i = start; place && i < end; ++i) {
            const qreal left = qreal(i - start) * (tileWidth + spacing_);
            // Both edges are rounded rather than the width, so rounding errors don't add up: 100
            // across three columns without gaps gives widths of 33, 34 and 33.
            const int x = int(std::lround(left));
            tiles_[i]->setGeometry(x, y, int(std::lround(left + tileWidth)) - x, rowHeight);
        }
        y += rowHeight + spacing_;
    }
    // The loop adds a gap after the last row too, which isn't part of the height.
    return y - spacing_;
}
