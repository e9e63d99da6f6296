#pragma once

#include "Ferrowick/model/Section.h"

#include <QKeySequence>
#include <QString>

// The application's keyboard shortcuts and the way they are written where
// the interface mentions them ("Ctrl+K"), so a shortcut and its hint never
// disagree.
namespace Shortcuts {

QKeySequence commandPalette();
// Ctrl with the section's digit, 1 for the overview up to 9 for guard.
QKeySequence section(Section section);
QKeySequence settings();

// A shortcut as the desktop writes it: "Ctrl+3".
QString hint(const QKeySequence &shortcut);
inline QString sectionHint(Section s) { return hint(section(s)); }
inline QString settingsHint() { return hint(settings()); }

} // namespace Shortcuts
