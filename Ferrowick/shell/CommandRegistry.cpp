/*
 * Joins the shell's own commands, one per page plus the settings entry, with those the features
 * supply. `commands` hands the two local builders to the catalog as ranked sections, gets back one
 * sorted list and calls each section's builder in turn, so the shell's commands find their place
 * by the same rule as a feature's.
 */
#include "Ferrowick/shell/CommandRegistry.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/Shortcuts.h"
#include "Ferrowick/shell/WindowState.h"

#include <QPointer>

namespace CommandRegistry {

namespace {

QList<PaletteCommand> pages(AppModel &model, WindowState &window)
{
    // Guarded, because a command can be kept and run later: once the window state is destroyed the
    // pointer reads null and the action does nothing.
    QPointer<WindowState> w(&window);
    QList<PaletteCommand> out;
    const FeatureCatalog &catalog = model.get<FeatureCatalog>();
    for (const FeatureUi::Page &page : catalog.pages()) {
        // A copy for the action to capture, so it holds no reference into the catalog's list.
        const Section s = page.section;
        out << PaletteCommand{QStringLiteral("go.") + s.rawValue(),
                              QStringLiteral("Go to ") + page.title,
                              Shortcuts::sectionHint(catalog.shortcut(s)),
                              page.symbol,
                              QStringLiteral("Navigate"),
                              false,
                              [w, s] {
                                  if (w)
                                      w->setSelection(s);
                              }};
    }
    return out;
}

QList<PaletteCommand> settings(AppModel &, WindowState &window)
{
    QPointer<WindowState> w(&window);
    return {PaletteCommand{QStringLiteral("settings"), QStringLiteral("Open Settings"), Shortcuts::settingsHint(),
                           QStringLiteral("gear"), QStringLiteral("App"), false, [w] {
                               if (w)
                                   emit w->settingsRequested();
                           }}};
}

} // namespace

QList<PaletteCommand> commands(AppModel &model, WindowState &window)
{
    QList<PaletteCommand> list;
    // With pages at 100 and settings at 1100, a feature's section of rank 500 lands between them.
    for (const FeatureUi::PaletteSection &section :
         model.get<FeatureCatalog>().paletteSections({{PaletteRank::pages, pages}, {PaletteRank::settings, settings}}))
        list << section.commands(model, window);
    return list;
}

} // namespace CommandRegistry
