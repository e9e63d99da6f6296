#include "Ferrowick/features/guard/ui/GuardFeature.h"

#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/model/AppModel.h"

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
    ui.palette = {{PaletteRank::meetingMode, [](AppModel &m) { return guardPaletteCommands(m.guardStore()); }}};
    return ui;
}
