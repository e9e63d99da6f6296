#pragma once

#include "Core/Orphan.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Ferrowick/shell/FeatureUi.h"

class MemoryView;
class PassFeed;

// The memory feature's parts of the shell: quit commands for the heavy apps
// and the orphans in the palette and the tray menu, and the memory verdict and
// heaviest-apps cards on the overview.
FeatureUi memoryFeatureUi();

namespace MemoryFeature {

// Of the snapshot's first 30 groups, those above 50 MiB: "Quit …" and, right
// after it, "Force Quit …".
QList<PaletteCommand> heavyAppCommands(AppModel &model);
// One command that quits every orphan, when there is one.
QList<PaletteCommand> orphanCommands(AppModel &model);
// "Heaviest": a quit item for each of the first three groups.
QList<TrayEntry> heaviestTraySection(AppModel &model);
// "Quit n orphan process(es)", after a separator, when there are orphans.
QList<TrayEntry> orphansTraySection(AppModel &model);

// Hands `page` what it shows of the latest pass now and of each one after.
void showPasses(MemoryView &page, PassFeed &passes);

// Each orphan as the snapshot saw it, so a pid that changed hands since is
// spared.
QList<ProcessControl::Target> orphanTargets(const QList<Core::Orphan> &orphans);
// Ends every orphan's process tree (SIGTERM, SIGKILL after the grace period).
void quitOrphans(Workspace &workspace, const QList<Core::Orphan> &orphans);

} // namespace MemoryFeature
