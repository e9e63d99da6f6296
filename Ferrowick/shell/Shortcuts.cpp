/*
 * Builds the application's key sequences and turns them into display text.
 */
#include "Ferrowick/shell/Shortcuts.h"

namespace Shortcuts {

QKeySequence commandPalette() { return QKeySequence(Qt::CTRL | Qt::Key_K); }

// Offsets Key_0 by the digit's distance from '0': '3' gives Ctrl+3. The argument must be '0' to
// '9' to land on a digit key.
QKeySequence section(QChar digit) { return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + (digit.unicode() - u'0'))); }

QKeySequence settings() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }

QString hint(const QKeySequence &shortcut) { return shortcut.toString(QKeySequence::NativeText); }

} // namespace Shortcuts
