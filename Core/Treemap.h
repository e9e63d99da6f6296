#pragma once

#include "Core/Rect.h"

#include <QList>

// The squarified treemap layout of the storage map: tiles whose areas are
// proportional to their weights, laid out largest first in rows along the
// shorter side of the space still free, each row grown only while that
// keeps its worst tile at least as square.
namespace Core::Treemap {

// One rectangle per value, at the value's position. Values that are zero,
// negative or NaN, and every value when nothing can be laid out, get the
// empty rectangle (0, 0, 0, 0). Nothing is rounded.
QList<Rect> squarify(const QList<double> &values, const Rect &rect);

} // namespace Core::Treemap
