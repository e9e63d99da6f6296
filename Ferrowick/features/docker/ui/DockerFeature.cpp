#include "Ferrowick/features/docker/ui/DockerFeature.h"

#include "Ferrowick/features/docker/ui/ContainersCard.h"

FeatureUi dockerFeatureUi()
{
    FeatureUi ui;
    ui.cards = {{OverviewRow::storesAndSpace, 1, [](AppModel &m) -> QWidget * { return new ContainersCard(m); }}};
    return ui;
}
