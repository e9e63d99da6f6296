#include "Ferrowick/shell/CommandRegistry.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/Shortcuts.h"

#include <QPointer>

namespace CommandRegistry {

namespace {

QList<PaletteCommand> pages(AppModel &model)
{
    QPointer<AppModel> m(&model);
    QList<PaletteCommand> out;
    const FeatureCatalog &catalog = model.get<FeatureCatalog>();
    for (const FeatureUi::Page &page : catalog.pages()) {
        const Section s = page.section;
        out << PaletteCommand{QStringLiteral("go.") + s.rawValue(),
                              QStringLiteral("Go to ") + page.title,
                              Shortcuts::sectionHint(catalog.shortcut(s)),
                              page.symbol,
                              QStringLiteral("Navigate"),
                              false,
                              [m, s] {
                                  if (m)
                                      m->setSelection(s);
                              }};
    }
    return out;
}

QList<PaletteCommand> settings(AppModel &model)
{
    QPointer<AppModel> m(&model);
    return {PaletteCommand{QStringLiteral("settings"), QStringLiteral("Open Settings"), Shortcuts::settingsHint(),
                           QStringLiteral("gear"), QStringLiteral("App"), false, [m] {
                               if (m)
                                   emit m->settingsRequested();
                           }}};
}

} // namespace

QList<PaletteCommand> commands(AppModel &model)
{
    QList<PaletteCommand> list;
    for (const FeatureUi::PaletteSection &section :
         model.get<FeatureCatalog>().paletteSections({{PaletteRank::pages, pages}, {PaletteRank::settings, settings}}))
        list << section.commands(model);
    return list;
}

} // namespace CommandRegistry
