/*
 * Gives the shell one page entry for the history section; its factory builds a HistoryView on the
 * app model's MemoryHistory when called and leaves the window state unused.
 */
#include "Ferrowick/features/history/ui/HistoryFeature.h"

#include "Ferrowick/features/history/ui/HistoryView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/ui/Theme.h"

FeatureUi historyFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::history, QStringLiteral("History"), QStringLiteral("clock.arrow.circlepath"),
                 QStringLiteral("Memory use over the last 24 hours"), QStringLiteral("Maintain"), 800,
                 Theme::rgb(94, 139, 240),
                 [](AppModel &m, WindowState &) -> QWidget * { return new HistoryView(m.get<MemoryHistory>()); }}};
    return ui;
}
