#pragma once

#include "Ferrowick/shell/PaletteCommand.h"

#include <QList>
#include <functional>

class AppModel;
class WindowState;

// Builds the palette's list afresh from the model's current state: the pages,
// every feature's commands in the order of their ranks, and settings last.
// Main thread only.
namespace CommandRegistry {

QList<PaletteCommand> commands(AppModel &model, WindowState &window);

} // namespace CommandRegistry
