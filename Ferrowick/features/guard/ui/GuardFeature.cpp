#include "Ferrowick/features/guard/ui/GuardFeature.h"

#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/guard/ui/GuardView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/ui/Theme.h"

#include <QPointer>

QList<PaletteCommand> guardPaletteCommands(GuardStore &store)
{
    const qsizetype apps = store.meetingApps().size();
    const QString subtitle =
        apps == 0 ? QStringLiteral("Choose apps in Guard first")
                  : QString::number(apps) + (apps == 1 ? QStringLiteral(" app") : QStringLiteral(" apps"));
    QPointer<GuardStore> s(&store);
    // The state is read when the command runs, not when it was listed.
    return {PaletteCommand{QStringLiteral("meeting"),
                           store.meetingActive() ? QStringLiteral("End Meeting Mode")
                                                 : QStringLiteral("Start Meeting Mode"),
                           subtitle, QStringLiteral("video"), QStringLiteral("Guard"), false, [s] {
                               if (s)
                                   s->setMeetingMode(!s->meetingActive());
                           }}};
}

FeatureUi guardFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::guardTab, QStringLiteral("Guard"), QStringLiteral("shield.lefthalf.filled"),
                 QStringLiteral("Automatic protection while you work"), QStringLiteral("Maintain"), 900,
                 Theme::rgb(240, 136, 74), [](AppModel &m, WindowState &) -> QWidget * {
                     return new GuardView(m.get<GuardStore>(), AppCatalog::of(m.workspace()));
                 }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.palette = {{900, [](AppModel &m, WindowState &) { return guardPaletteCommands(m.get<GuardStore>()); }}};
    return ui;
}
