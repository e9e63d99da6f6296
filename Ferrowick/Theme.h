#pragma once

class QApplication;

namespace Theme {

// Fusion with our own dark or light palette.
void applyPalette(QApplication &app, bool dark);

} // namespace Theme
