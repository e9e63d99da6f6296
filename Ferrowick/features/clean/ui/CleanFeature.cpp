#include "Ferrowick/features/clean/ui/CleanFeature.h"

#include "Ferrowick/features/clean/ui/CleanCommands.h"
#include "Ferrowick/features/clean/ui/CleanView.h"
#include "Ferrowick/features/clean/ui/ReclaimableCard.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"

FeatureUi cleanFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::clean, QStringLiteral("Clean"), QStringLiteral("sparkles"),
                 QStringLiteral("Reclaim space from caches, big files and leftovers"), QStringLiteral("Maintain"), 700,
                 Theme::rgb(62, 207, 142), [](AppModel &m, WindowState &) -> QWidget * { return new CleanView(m); }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.palette = {{700, cleanPaletteCommands}};
    ui.cards = {{4, 3, [](AppModel &m, WindowState &w) -> QWidget * {
                     return new ReclaimableCard(m, [&w] { w.setSelection(Section::clean); });
                 }}};
    return ui;
}
