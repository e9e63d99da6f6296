#pragma once

#include "Ferrowick/shell/PaletteCommand.h"
#include "Ferrowick/shell/TrayEntry.h"

#include "Ferrowick/model/Section.h"

#include <QColor>
#include <QList>
#include <QString>

class AppModel;
class QWidget;
class WindowState;

// What one feature adds to the shell: its pages with their sidebar entries,
// its commands in the palette, its sections of the tray menu and its cards on
// the overview. The feature writes them in its own folder; the shell collects
// them (`FeatureCatalog`) and places each part by its rank, so the order of
// the whole never depends on the order in which features are listed.
struct FeatureUi {
    // A page of the main window and its entry in the sidebar. The rank
    // places it in the sidebar, in the palette's "Go to" commands and among
    // the digit shortcuts; the group is the sidebar heading it stands under.
    struct Page {
        Section section{""};
        QString title;
        QString symbol;
        QString subtitle;
        QString group;
        int rank = 0;
        QColor tint; // colours the page, its header, its sidebar row and the backdrop
        QWidget *(*make)(AppModel &, WindowState &) = nullptr;
    };
    // Commands built afresh from the model's current state.
    struct PaletteSection {
        int rank = 0;
        QList<PaletteCommand> (*commands)(AppModel &, WindowState &) = nullptr;
    };
    // Menu items, including the separator and header that open the section.
    struct TraySection {
        int rank = 0;
        QList<TrayEntry> (*entries)(AppModel &, WindowState &) = nullptr;
    };
    // A card that keeps itself current. Cards of one row share its width
    // equally; a card alone in its row takes the whole width.
    struct OverviewCard {
        int row = 0;
        int rank = 0;
        QWidget *(*make)(AppModel &, WindowState &) = nullptr;
    };

    QList<Page> pages;
    QList<PaletteSection> palette;
    QList<TraySection> tray;
    QList<OverviewCard> cards;
};

// Where the shell's own parts stand; a feature places its parts by number
// between them.
namespace PaletteRank {
enum : int {
    pages = 100,     // "Go to …" each page
    settings = 1100, // the application's own commands, last
};
} // namespace PaletteRank

namespace TrayRank {
enum : int {
    memory = 100,  // the memory figures, first
    footer = 1000, // open, settings and quit, last
};
} // namespace TrayRank
