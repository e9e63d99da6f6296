/*
 * Computes window sizes and positions from plain rectangles, without touching a window or screen.
 */
#include "Ferrowick/shell/WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

std::optional<QRect> centred(QSize size, QSize minimum, const std::optional<QRect> &area)
{
    if (!area || area->isEmpty())
        return std::nullopt;
    // The minimum is applied last and wins: with a minimum of 900x600, an area of 800x500 gives
    // 900x600, moved to the area's corner below.
    const QSize fitted = size.boundedTo(area->size()).expandedTo(minimum);
    QRect frame(QPoint(), fitted);
    frame.moveCenter(area->center());
    frame.moveLeft(std::max(frame.left(), area->left()));
    frame.moveTop(std::max(frame.top(), area->top()));
    return frame;
}

QSize minimumThatFits(QSize minimum, const QRect &area, QSize reserve)
{
    if (area.isEmpty())
        return minimum;
    return minimum.boundedTo(area.size() - reserve.expandedTo(QSize(0, 0))).expandedTo(QSize(0, 0));
}

} // namespace WindowPlacement
