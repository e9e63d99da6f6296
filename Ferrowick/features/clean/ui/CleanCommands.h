#pragma once

#include "Ferrowick/shell/PaletteCommand.h"

#include <QList>

class AppModel;
class WindowState;

// The cleaner's palette commands, in palette order: measure the caches, move
// one measured cache to the Trash (one per location with bytes in it), and
// open each cleaner tool (starting its scan where it has one).
QList<PaletteCommand> cleanPaletteCommands(AppModel &model, WindowState &window);
