#include "Core/Treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace Core::Treemap {

namespace {

// Running figures of the current row: enough to judge its worst aspect
// ratio without walking it again.
struct RowFigures {
    double sum = 0;
    double largest = 0;
    double smallest = 0;

    RowFigures adding(double area) const
    {
        return RowFigures{sum + area, std::max(largest, area), std::min(smallest, area)};
    }
};

// The worst aspect ratio of the row's tiles when it runs along a side of
// length `side`; +infinity when the row has no area to speak of.
double worst(const RowFigures &row, double side)
{
    if (!(row.sum > 0) || !(row.smallest > 0))
        return std::numeric_limits<double>::infinity();
    const double s2 = side * side;
    const double sum2 = row.sum * row.sum;
    return std::max(sum2 / (s2 * row.smallest), s2 * row.largest / sum2);
}

// Places the row in the free space (a column at its left edge when the
// space is at least as wide as tall, else a strip along its top) and
// shrinks the free space by it.
//
// Rounding can use up the free space exactly while tiles far smaller than
// the rest are still waiting; dividing by the spent edge would give them an
// infinite length, so such a row is left out and keeps its empty rectangles.
void layoutRow(const std::vector<qsizetype> &row, double sum, const std::vector<double> &areas, Rect &free,
               QList<Rect> &out)
{
    const bool column = free.height <= free.width;
    if (!((column ? free.height : free.width) > 0))
        return;
    if (column) {
        const double t = sum / free.height;
        double y = free.y;
        for (qsizetype index : row) {
            const double h = areas[size_t(index)] / t;
            out[index] = Rect{free.x, y, t, h};
            y += h;
        }
        free = Rect{free.x + t, free.y, std::max(free.width - t, 0.0), free.height};
    } else {
        const double t = sum / free.width;
        double x = free.x;
        for (qsizetype index : row) {
            const double w = areas[size_t(index)] / t;
            out[index] = Rect{x, free.y, w, t};
            x += w;
        }
        free = Rect{free.x, free.y + t, free.width, std::max(free.height - t, 0.0)};
    }
}

} // namespace

QList<Rect> squarify(const QList<double> &values, const Rect &rect)
{
    const qsizetype n = values.size();
    QList<Rect> out(n);
    if (n == 0)
        return out;

    double total = 0;
    for (double v : values) {
        if (v >= 0) // false for NaN
            total += v;
    }
    const Rect bounds = rect.standardized();
    if (!(total > 0) || !(bounds.width > 0) || !(bounds.height > 0))
        return out;

    const double scale = bounds.width * bounds.height / total;
    std::vector<double> areas(size_t(n), 0.0);
    std::vector<qsizetype> order;
    order.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        if (values[i] > 0) {
            areas[size_t(i)] = values[i] * scale;
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return values[a] > values[b]; });

    Rect free = bounds;
    std::vector<qsizetype> row;
    RowFigures figures;
    for (qsizetype index : order) {
        const double area = areas[size_t(index)];
        const double side = std::min(free.width, free.height);
        if (row.empty()) {
            row.push_back(index);
            figures = RowFigures{area, area, area};
            continue;
        }
        const RowFigures grown = figures.adding(area);
        const double with = worst(grown, side);
        const double without = worst(figures, side);
        if (with <= without) { // false when either is NaN
            row.push_back(index);
            figures = grown;
        } else {
            layoutRow(row, figures.sum, areas, free, out);
            row.assign(1, index);
            figures = RowFigures{area, area, area};
        }
    }
    if (!row.empty())
        layoutRow(row, figures.sum, areas, free, out);
    return out;
}

} // namespace Core::Treemap
