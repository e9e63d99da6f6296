#pragma once

#include <QKeySequence>
#include <QString>
#include <optional>

// The application's keyboard shortcuts and the way they are written where
// the interface mentions them ("Ctrl+K"), so a shortcut and its hint never
// disagree.
namespace Shortcuts {

QKeySequence commandPalette();
// Ctrl with a page's digit (`FeatureCatalog::shortcut`): 1 for the first
// page up to 9.
QKeySequence section(QChar digit);
QKeySequence settings();

// A shortcut as the desktop writes it: "Ctrl+3".
QString hint(const QKeySequence &shortcut);
// Empty for a page without a digit.
inline QString sectionHint(std::optional<QChar> digit) { return digit ? hint(section(*digit)) : QString(); }
inline QString settingsHint() { return hint(settings()); }

} // namespace Shortcuts
