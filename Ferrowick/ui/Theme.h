#pragma once

#include "Core/AppGroup.h"
#include "Core/PressureLevel.h"
#include "Format/Format.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QString>

class QApplication;
class QPainter;

// The shared look: palettes, colours, fonts, symbols and the small painting
// helpers the theme views are made of. One point is one device-independent
// pixel.
namespace Theme {

// Fusion with our own dark or light palette.
void applyPalette(QApplication &app, bool dark);
// Bounds the cache where Qt keeps the pictures it drew (the style's button
// and frame panels, the pictures of faded widgets) to `pictureCacheKiB`.
// Its entries are keyed by palette, and every widget given a palette of its
// own has one: as rows come and go over hours, the cache would fill to Qt's
// 10 MiB although what is on screen needs a fraction of it. `extraKiB` more
// are allowed while a caller needs room for large pictures of its own (two
// pages crossing). Call it once the application object exists (before, Qt
// ignores it).
void limitPictureCache(int extraKiB = 0);
inline constexpr int pictureCacheKiB = 2048;

// The current scheme, as the palette tells it.
bool isDark(const QPalette &palette);
// The primary foreground and the secondary (dimmed) foreground style.
QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor withOpacity(QColor color, qreal opacity);
// An sRGB colour from 0–255 components.
QColor rgb(int red, int green, int blue, qreal opacity = 1.0);

// The system font at a size in points.
QFont font(qreal points, QFont::Weight weight = QFont::Normal);

// A system symbol drawn in `color`, `size` points square; an unknown name
// gives an empty pixmap and a warning.
QPixmap symbol(const QString &name, const QColor &color, qreal size, qreal devicePixelRatio, qreal strokeWidth = 2.0);
// The application's own icon.
QPixmap applicationIcon(qreal size, qreal devicePixelRatio);

// A rounded rectangle with smoothed corners.
QPainterPath roundedRect(const QRectF &rect, qreal radius);
// A blurred shadow of `shape` in `color`; draw it at `origin`.
QImage shadow(const QPainterPath &shape, const QColor &color, qreal blur, qreal devicePixelRatio, QPointF *origin);

// The card surface without its shadow: fill, then the inside border.
void paintCardSurface(QPainter &painter, const QRectF &rect, qreal radius, bool dark);
// The card surface's fill, and the part of a card of that size and radius
// (whole pixels) that only the fill covers, away from the rounded corners
// and the border: there the surface is the fill alone.
QColor cardSurfaceFill(bool dark);
QRegion cardSurfacePlainPart(const QRect &rect, qreal radius);
// The card surface within `area` alone: what lies in the plain part filled
// as rectangles, the outline and border traced only where the rest of
// `area` needs them. A figure changing well inside a card repaints a small
// part of it, which costs a few rectangles instead of the whole rounded
// shape. The painter's clip is left as it was.
void paintCardSurface(QPainter &painter, const QRect &rect, qreal radius, bool dark, const QRegion &area);
// The card's shadow colour, blur and vertical offset.
QColor cardShadowColor(bool dark);
inline constexpr qreal cardShadowBlur = 10;
inline constexpr qreal cardShadowOffsetY = 3;

} // namespace Theme

QColor pressureColor(Core::PressureLevel level);
// The low weight has no colour of its own: it takes the secondary style.
QColor weightColor(Core::AppGroup::Weight weight, const QPalette &palette);
