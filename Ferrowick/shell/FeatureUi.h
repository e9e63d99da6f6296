#pragma once

#include "Ferrowick/shell/PaletteCommand.h"
#include "Ferrowick/shell/TrayEntry.h"

#include <QList>

class AppModel;
class QWidget;

// What one feature adds to the shell: its commands in the palette, its
// sections of the tray menu and its cards on the overview. The feature writes
// them in its own folder; the shell collects them (`Features::all`) and
// places each part by its rank, so the order of the whole never depends on
// the order in which features are listed.
struct FeatureUi {
    // Commands built afresh from the model's current state.
    struct PaletteSection {
        int rank = 0;
        QList<PaletteCommand> (*commands)(AppModel &) = nullptr;
    };
    // Menu items, including the separator and header that open the section.
    struct TraySection {
        int rank = 0;
        QList<TrayEntry> (*entries)(AppModel &) = nullptr;
    };
    // A card that keeps itself current. Cards of one row share its width
    // equally; a card alone in its row takes the whole width.
    struct OverviewCard {
        int row = 0;
        int rank = 0;
        QWidget *(*make)(AppModel &) = nullptr;
    };

    QList<PaletteSection> palette;
    QList<TraySection> tray;
    QList<OverviewCard> cards;
};

// Where the palette's groups stand, top to bottom.
namespace PaletteRank {
enum : int {
    pages = 100,
    heavyApps = 200,
    orphans = 300,
    servers = 400,
    projects = 500,
    containers = 600,
    caches = 700,
    cleanerTools = 800,
    meetingMode = 900,
    projectFolders = 1000,
    settings = 1100,
};
} // namespace PaletteRank

// Where the tray menu's sections stand, top to bottom.
namespace TrayRank {
enum : int {
    memory = 100,
    heaviest = 200,
    servers = 300,
    runningProjects = 400,
    orphans = 500,
    footer = 1000,
};
} // namespace TrayRank

// The overview's rows, top to bottom, and the places within them.
namespace OverviewRow {
enum : int {
    memory = 1, // the verdict on memory with its quick actions
    vitals = 2, // the live vitals tiles
    appsAndServers = 3,
    storesAndSpace = 4, // containers, top energy, reclaimable space
};
} // namespace OverviewRow
