/*
 * Font sizes and colours for drawing the palette, with the colours worked out from the given
 * QPalette at each call, so nothing here needs refreshing when the theme changes.
 */
#pragma once

#include "Ferrowick/ui/Theme.h"

#include <QColor>
#include <QPalette>

// The palette's type sizes and the foreground styles below the secondary one.
namespace PaletteStyle {

inline constexpr qreal bodyPoints = 13;
inline constexpr qreal captionPoints = 10;
inline constexpr qreal title3Points = 15;

inline QColor tertiary(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::rgb(255, 255, 255, 0.28) : Theme::rgb(0, 0, 0, 0.28);
}
inline QColor quaternary(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::rgb(255, 255, 255, 0.12) : Theme::rgb(0, 0, 0, 0.1);
}
inline QColor destructiveRed(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::rgb(255, 69, 58) : Theme::rgb(255, 59, 48);
}
// Takes the highlight role as it stands, so unlike its neighbours it needs no dark or light case.
inline QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }

} // namespace PaletteStyle
