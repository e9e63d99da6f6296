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

// The least content size a window may keep on a screen whose available
// `area` must also hold `reserve` (the window's frame, and panels the
// platform does not count out of the area): `minimum`, or less where the
// screen is smaller. A window that cannot shrink to the area it is
// maximised to breaks the Wayland protocol, and the compositor ends the
// application's connection.
QSize minimumThatFits(QSize minimum, const QRect &area, QSize reserve);

} // namespace WindowPlacement
