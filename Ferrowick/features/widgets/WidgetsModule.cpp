#include "Ferrowick/features/widgets/WidgetsModule.h"

#include "Ferrowick/engine/WidgetPublisher.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ServerRows.h"

void WidgetsModule::build(AppModel &model)
{
    WidgetPublisher *widgets = model.environment().widgets;
    if (!widgets)
        return;
    const ServerRows &servers = model.get<ServerRows>();
    model.onPass([widgets, &servers](const Snapshot &snapshot, const std::optional<Core::VitalsSample> &vitals) {
        // The rows of the snapshot handed in, from the one builder of server rows.
        widgets->publish(snapshot, vitals.value_or(Core::VitalsSample{}),
                         [&servers, &snapshot] { return servers.rowsOf(snapshot); });
    });
}
