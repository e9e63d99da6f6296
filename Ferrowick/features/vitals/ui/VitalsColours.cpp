/*
 * Turns a tone into a concrete colour for the palette it is handed; nothing is cached here, so
 * callers ask again when the palette changes.
 */
#include "Ferrowick/features/vitals/ui/VitalsColours.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

namespace VitalsColours {

QColor mint(const QPalette &palette) { return Theme::isDark(palette) ? QColor(99, 230, 226) : QColor(0, 199, 190); }

QColor colour(VitalsFormat::Tone tone, const QPalette &palette)
{
    using VitalsFormat::Tone;
    switch (tone) {
    case Tone::primary: return Theme::primary(palette);
    case Tone::secondary: return Theme::secondary(palette);
    case Tone::blue: return SystemStyle::colour(SystemStyle::Colour::blue, palette);
    case Tone::orange: return SystemStyle::orange(palette);
    case Tone::red: return SystemStyle::colour(SystemStyle::Colour::red, palette);
    case Tone::indigo: return SystemStyle::colour(SystemStyle::Colour::indigo, palette);
    }
    // Reached only if tone holds a value outside the enumerators; the primary colour then stands
    // in.
    return Theme::primary(palette);
}

} // namespace VitalsColours
