/*
 * Hands each finished pass to a publisher that exists only when the environment asks for the
 * widget file.
 */
#include "Ferrowick/features/widgets/WidgetsModule.h"

#include "Core/VitalsSample.h"
#include "Ferrowick/features/widgets/WidgetPublisher.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/ServerRows.h"

WidgetsModule::WidgetsModule() = default;
WidgetsModule::~WidgetsModule() = default;

QList<PartType> WidgetsModule::needs() const { return partTypes<ServerRows>(); }

void WidgetsModule::build(AppModel &model)
{
    if (!model.environment().writesWidgetFile)
        return;
    publisher_ = std::make_unique<WidgetPublisher>();
    const ServerRows &servers = model.get<ServerRows>();
    // The handler borrows the publisher and the ServerRows part, so both must live as long as
    // passes are delivered. The inner callback may borrow the pass because publish calls it, if at
    // all, before returning.
    model.passes().onPass([widgets = publisher_.get(), &servers](const Pass &pass) {
        const Core::VitalsSample *vitals = pass.reading<Core::VitalsSample>();
        // The rows of the pass handed in, from the one builder of server rows.
        widgets->publish(pass.snapshot.memory, pass.snapshot.groups, vitals ? *vitals : Core::VitalsSample{},
                         [&servers, &pass] { return servers.rowsOf(pass); });
    });
}
