#pragma once

#include "Ferrowick/shell/PaletteCommand.h"

#include <QList>

class DockerStore;

// The palette's container commands, in the store's container order: "Start
// Container …" for a container that is not running, else "Stop Container …"
// followed by "Restart Container …".
QList<PaletteCommand> dockerPaletteCommands(DockerStore &store);
