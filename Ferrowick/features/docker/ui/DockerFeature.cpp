#include "Ferrowick/features/docker/ui/DockerFeature.h"

#include "Ferrowick/features/docker/ui/ContainersCard.h"
#include "Ferrowick/features/docker/ui/DockerCommands.h"

FeatureUi dockerFeatureUi()
{
    FeatureUi ui;
    ui.palette = {{PaletteRank::containers, [](AppModel &m) { return dockerPaletteCommands(m); }}};
    ui.cards = {{OverviewRow::storesAndSpace, 1, [](AppModel &m) -> QWidget * { return new ContainersCard(m); }}};
    return ui;
}
