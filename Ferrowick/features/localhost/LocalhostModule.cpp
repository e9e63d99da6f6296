/*
 * Puts the port-scanning source into the pass feed and publishes one store, parented to the model,
 * that turns the readings into server rows.
 */
#include "Ferrowick/features/localhost/LocalhostModule.h"

#include "Ferrowick/features/localhost/LocalhostSource.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ContainerPorts.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/ProjectProcesses.h"

QList<PartType> LocalhostModule::needs() const { return partTypes<ProjectProcesses, ContainerPorts>(); }

QList<PartType> LocalhostModule::provides() const { return partTypes<LocalhostStore, ServerRows>(); }

void LocalhostModule::build(AppModel &model)
{
    model.passes().addSource(std::make_unique<LocalhostSource>(model.environment().machine));
    auto *store = new LocalhostStore(&model);
    // Before any view listens, so views always read the new rows.
    store->follow(model.passes(), model.workspace(), model.get<ProjectProcesses>(), model.get<ContainerPorts>());
    // The same object goes out under both types, as itself and as its base ServerRows, so users of
    // either see the same rows.
    model.provide(*store);
    model.provide<ServerRows>(*store);
}
