#pragma once

#include "Ferrowick/features/vitals/ui/VitalsFormat.h"

#include <QColor>
#include <QPalette>

// The vitals page's colours, from roles to the scheme in force.
namespace VitalsColours {

QColor colour(VitalsFormat::Tone tone, const QPalette &palette);
QColor mint(const QPalette &palette);

} // namespace VitalsColours
