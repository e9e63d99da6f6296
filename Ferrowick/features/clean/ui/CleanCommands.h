#pragma once

#include "Ferrowick/shell/PaletteCommand.h"

#include <QList>
#include <functional>

struct CleanStores;

// The cleaner's palette commands, in palette order: measure the caches, move
// one measured cache to the Trash (one per location with bytes in it), and
// open each cleaner tool (starting its scan where it has one). `show` opens
// the clean page.
QList<PaletteCommand> cleanPaletteCommands(const CleanStores &stores, std::function<void()> show);
