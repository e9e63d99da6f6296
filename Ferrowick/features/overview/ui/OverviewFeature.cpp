/*
 * Describes the one page this feature gives the shell, with a factory that builds an OverviewView
 * over the model and window passed to it.
 */
#include "Ferrowick/features/overview/ui/OverviewFeature.h"

#include "Ferrowick/features/overview/ui/OverviewView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"

FeatureUi overviewFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::overview, QStringLiteral("Overview"), QStringLiteral("gauge.with.dots.needle.33percent"),
                 QStringLiteral("Your computer at a glance"), QStringLiteral("Monitor"), 100, Theme::rgb(142, 124, 243),
                 [](AppModel &m, WindowState &w) -> QWidget * {
                     // The card list is read when the page is made, not when this description is.
                     return new OverviewView(m.get<FeatureCatalog>().overviewCards(), m, w);
                 }}};
    return ui;
}
