#pragma once

#include <QRect>
#include <QSize>
#include <optional>

// Where a new top-level window goes, as pure arithmetic on rectangles.
namespace WindowPlacement {

// A window of `size` centred in a screen's available `area`, shrunk to fit it
// but not below `minimum`. A window larger than the area starts at the area's
// top-left corner, so its title bar and controls stay on the screen. None
// without a screen: the window manager places the window.
std::optional<QRect> centred(QSize size, QSize minimum, const std::optional<QRect> &area);

} // namespace WindowPlacement
