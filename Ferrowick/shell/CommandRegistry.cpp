#include "Ferrowick/shell/CommandRegistry.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/Features.h"
#include "Ferrowick/shell/Shortcuts.h"

#include <QPointer>

namespace CommandRegistry {

namespace {

QList<PaletteCommand> pages(AppModel &model)
{
    QPointer<AppModel> m(&model);
    QList<PaletteCommand> out;
    for (Section s : Sections::allCases()) {
        out << PaletteCommand{QStringLiteral("go.") + Sections::rawValue(s),
                              QStringLiteral("Go to ") + Sections::title(s),
                              Shortcuts::sectionHint(s),
                              Sections::symbol(s),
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
         Features::paletteSections({{PaletteRank::pages, pages}, {PaletteRank::settings, settings}}))
        list << section.commands(model);
    return list;
}

} // namespace CommandRegistry
