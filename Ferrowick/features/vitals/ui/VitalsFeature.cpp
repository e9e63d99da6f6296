#include "Ferrowick/features/vitals/ui/VitalsFeature.h"

#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/features/vitals/ui/TopEnergyCard.h"
#include "Ferrowick/features/vitals/ui/VitalsTiles.h"
#include "Ferrowick/features/vitals/ui/VitalsView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"

namespace {

// The page and the overview's card are handed what they show of each pass.
QWidget *vitalsPage(AppModel &m)
{
    auto *view = new VitalsView(m.get<VitalsStore>(), m.passes());
    m.passes().follow(view, [view](const Snapshot &s) {
        view->setGroups(s.groups);
        view->setMemory(s.memory);
    });
    return view;
}

QWidget *topEnergyCard(AppModel &m)
{
    auto *card = new TopEnergyCard(3);
    m.passes().follow(card, [card](const Snapshot &s) { card->setGroups(s.groups); });
    return card;
}

} // namespace

FeatureUi vitalsFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::vitals, QStringLiteral("Vitals"), QStringLiteral("waveform.path.ecg"),
                 QStringLiteral("CPU, GPU, disk, network, battery and thermals"), QStringLiteral("Monitor"), 300,
                 Theme::rgb(79, 160, 245), [](AppModel &m, WindowState &) { return vitalsPage(m); }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.cards = {{2, 1,
                 [](AppModel &m, WindowState &w) -> QWidget * {
                     return new VitalsTiles(m.get<VitalsStore>(), [&w](Section section) { w.setSelection(section); });
                 }},
                {4, 2, [](AppModel &m, WindowState &) { return topEnergyCard(m); }}};
    return ui;
}
