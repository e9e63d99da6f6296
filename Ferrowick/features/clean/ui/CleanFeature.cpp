/*
 * Describes what the cleaner adds to the window: a page, palette commands and a card. The entries
 * are factories, so building the description creates no widget and touches no store. Each factory
 * fetches its stores from the model it is given, and the palette commands and the card open the
 * clean page through the window's state.
 */
#include "Ferrowick/features/clean/ui/CleanFeature.h"

#include "Ferrowick/features/clean/ui/CleanCommands.h"
#include "Ferrowick/features/clean/ui/CleanView.h"
#include "Ferrowick/features/clean/ui/ReclaimableCard.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"

#include <QPointer>

#include <algorithm>

namespace {

// CleanActions::system() leaves isRunning empty, so it is filled in here. The workspace is asked
// on each call, so the answer follows applications that start or quit; once the model is gone it
// is false.
CleanActions actionsFor(AppModel &model)
{
    CleanActions a = CleanActions::system();
    QPointer<AppModel> m(&model);
    a.isRunning = [m](const QString &bundleID) {
        if (!m)
            return false;
        // Held in a local so that both iterators come from the same list.
        const QList<RunningApplication> apps = m->workspace().runningApplications();
        return std::any_of(apps.cbegin(), apps.cend(),
                           [&](const RunningApplication &app) { return app.bundleID == bundleID; });
    };
    return a;
}

// Opens the clean page while the window's state lives.
std::function<void()> showClean(WindowState &window)
{
    return [w = QPointer<WindowState>(&window)] {
        if (w)
            w->setSelection(Section::clean);
    };
}

} // namespace

CleanStores cleanStoresOf(AppModel &model)
{
    // Matched by position: the order has to follow the members of CleanStores.
    return CleanStores{model.get<CleanSection>(),    model.get<CachesStore>(),       model.get<FileListStore>(),
                       model.get<DuplicatesStore>(), model.get<OldDownloadsStore>(), model.get<LeftoversStore>(),
                       model.get<StartupStore>(),    model.get<StorageStore>(),      model.get<UninstallStore>()};
}

FeatureUi cleanFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::clean, QStringLiteral("Clean"), QStringLiteral("sparkles"),
                 QStringLiteral("Reclaim space from caches, big files and leftovers"), QStringLiteral("Maintain"), 700,
                 Theme::rgb(62, 207, 142), [](AppModel &m, WindowState &) -> QWidget * {
                     // Made without a parent, so whoever calls the factory has to take ownership.
                     return new CleanView(cleanStoresOf(m), actionsFor(m));
                 }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.palette = {
        {700, [](AppModel &m, WindowState &w) { return cleanPaletteCommands(cleanStoresOf(m), showClean(w)); }}};
    ui.cards = {{4, 3, [](AppModel &m, WindowState &w) -> QWidget * {
                     return new ReclaimableCard(m.get<CachesStore>(), showClean(w));
                 }}};
    return ui;
}
