#include "Ferrowick/features/docker/ui/DockerFeature.h"

#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/docker/ui/ContainersCard.h"
#include "Ferrowick/features/docker/ui/DockerCommands.h"
#include "Ferrowick/features/docker/ui/DockerView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"

FeatureUi dockerFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::docker, QStringLiteral("Docker"), QStringLiteral("shippingbox"),
                 QStringLiteral("Containers, images and Homebrew services"), QStringLiteral("Develop"), 600,
                 Theme::rgb(70, 184, 222),
                 [](AppModel &m, WindowState &) -> QWidget * { return new DockerView(m.get<DockerStore>()); }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.palette = {{600, [](AppModel &m, WindowState &) { return dockerPaletteCommands(m.get<DockerStore>()); }}};
    ui.cards = {{4, 1, [](AppModel &m, WindowState &w) -> QWidget * {
                     return new ContainersCard(m.get<DockerStore>(), [&w] { w.setSelection(Section::docker); });
                 }}};
    return ui;
}
