#pragma once

#include "Ferrowick/shell/FeatureUi.h"

class GuardStore;

// The guard's parts of the shell: the palette's Meeting Mode command.
FeatureUi guardFeatureUi();

QList<PaletteCommand> guardPaletteCommands(GuardStore &store);
