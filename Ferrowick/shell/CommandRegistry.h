#pragma once

#include "Ferrowick/shell/PaletteCommand.h"
#include "Ferrowick/features/localhost/PortRow.h"

#include <QList>

class AppModel;

// Builds the palette's list afresh from the model's current state: pages,
// heavy apps, orphans, servers and the fixed commands. Main thread only.
namespace CommandRegistry {

QList<PaletteCommand> commands(AppModel &model);

// Open, stop and copy for one listening server, named after its container
// when it has one.
QList<PaletteCommand> serverCommands(AppModel &model, const PortRow &row);

// The application's "show settings" action; the shell installs it.
void setShowSettingsAction(std::function<void()> action);

} // namespace CommandRegistry
