#include "Ferrowick/features/clean/ui/CleanFeature.h"

#include "Ferrowick/features/clean/ui/CleanCommands.h"
#include "Ferrowick/features/clean/ui/ReclaimableCard.h"

FeatureUi cleanFeatureUi()
{
    FeatureUi ui;
    ui.palette = {{PaletteRank::caches, cleanPaletteCommands}};
    ui.cards = {{OverviewRow::storesAndSpace, 3, [](AppModel &m) -> QWidget * { return new ReclaimableCard(m); }}};
    return ui;
}
