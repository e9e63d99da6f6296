#pragma once

#include "Core/PortHealth.h"
#include "Ferrowick/model/PortRow.h"
#include "Ferrowick/shell/FeatureUi.h"

#include <QIcon>

class LocalhostStore;

// The localhost feature's parts of the shell: open, stop and copy commands
// for each listening server in the palette, the "Localhost" section of the
// tray menu, and the local servers card on the overview. All read the
// store's current rows.
FeatureUi localhostFeatureUi();

namespace LocalhostFeature {

// Open, stop and copy for one server, named after its container when it has
// one.
QList<PaletteCommand> serverCommands(LocalhostStore &store, const PortRow &row);
// The three commands of every current row, in port order.
QList<PaletteCommand> paletteCommands(LocalhostStore &store);
// A separator, "Localhost" and the eight lowest ports, when any server
// listens.
QList<TrayEntry> traySection(LocalhostStore &store);
// The coloured circle that stands for a server's health in the tray menu,
// drawn as the page's health dot is.
QIcon healthIcon(const Core::PortHealth &health);

} // namespace LocalhostFeature
