#include "Ferrowick/features/vitals/ui/VitalsFeature.h"

#include "Ferrowick/features/vitals/ui/TopEnergyCard.h"
#include "Ferrowick/features/vitals/ui/VitalsTiles.h"

FeatureUi vitalsFeatureUi()
{
    FeatureUi ui;
    ui.cards = {{OverviewRow::vitals, 1, [](AppModel &m) -> QWidget * { return new VitalsTiles(m); }},
                {OverviewRow::storesAndSpace, 2, [](AppModel &m) -> QWidget * { return new TopEnergyCard(m, 3); }}};
    return ui;
}
