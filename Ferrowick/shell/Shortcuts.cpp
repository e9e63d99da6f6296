#include "Ferrowick/shell/Shortcuts.h"

namespace Shortcuts {

QKeySequence commandPalette() { return QKeySequence(Qt::CTRL | Qt::Key_K); }

QKeySequence section(Section s)
{
    const int digit = Sections::shortcut(s).unicode() - u'0';
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit));
}

QKeySequence settings() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }

QString hint(const QKeySequence &shortcut) { return shortcut.toString(QKeySequence::NativeText); }

} // namespace Shortcuts
