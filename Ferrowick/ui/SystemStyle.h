#pragma once

#include "Ferrowick/ui/Theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <functional>

class QLabel;
class QWidget;

// The desktop's named text styles and standard colours, at the sizes and
// tones the pages are designed with (one point is one device-independent
// pixel). Dark variants are a little lighter so they read on dark cards.
namespace SystemStyle {

inline QFont largeTitle() { return Theme::font(26, QFont::Bold); }
inline QFont title() { return Theme::font(22, QFont::Bold); }
inline QFont title2() { return Theme::font(17); }
inline QFont title3() { return Theme::font(15); }
inline QFont headline() { return Theme::font(13, QFont::DemiBold); }
inline QFont body() { return Theme::font(13); }
inline QFont callout() { return Theme::font(12); }
inline QFont caption() { return Theme::font(10); }

enum class Colour { blue, pink, teal, indigo, purple, green, red, orange, yellow, gray };

inline QColor colour(Colour c, const QPalette &palette)
{
    const bool dark = Theme::isDark(palette);
    switch (c) {
    case Colour::blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case Colour::pink: return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
    case Colour::teal: return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    case Colour::indigo: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case Colour::purple: return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case Colour::green: return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case Colour::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case Colour::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case Colour::yellow: return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case Colour::gray: return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    }
    return {};
}

// Warnings that are not yet failures.
inline QColor orange(const QPalette &palette) { return colour(Colour::orange, palette); }

// Runs `apply` now and again whenever the widget's palette changes (the
// appearance setting swaps the application's palette), so colours derived
// from the palette stay right.
void followPalette(QWidget *widget, std::function<void(QWidget *)> apply);
// Runs what followPalette() set on the widget again now, for when what it
// derives its colours from changed rather than the palette.
void followPaletteAgain(QWidget *widget);
// The widget's text in a colour derived from the palette it inherits.
void setTextTone(QWidget *widget, std::function<QColor(const QPalette &)> tone);
// Text in the secondary style.
void setSecondaryText(QWidget *widget);
// A label showing a symbol in a colour derived from the palette.
void setSymbol(QLabel *label, const QString &symbol, qreal size, std::function<QColor(const QPalette &)> tone);

} // namespace SystemStyle
