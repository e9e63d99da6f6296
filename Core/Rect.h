#pragma once

#include <QtGlobal>

#include <cmath>

namespace Core {

// A rectangle in double precision: origin (x, y) and size. Width or height
// may be negative; `standardized` gives the same area with its origin at
// the minimum corner and a non-negative size.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const { return width < 0 ? x + width : x; }
    constexpr double minY() const { return height < 0 ? y + height : y; }

    Rect standardized() const { return Rect{minX(), minY(), std::fabs(width), std::fabs(height)}; }

    friend constexpr bool operator==(const Rect &, const Rect &) = default;
};

} // namespace Core
