/*
 * Wires the guard store into the application model. build() fills the store's environment from the
 * model's, publishes the store and subscribes it to passes; start() then uses the pointer build()
 * left, so build() must run first.
 */
#include "Ferrowick/features/guard/GuardModule.h"

#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"

QList<PartType> GuardModule::needs() const { return partTypes<MemoryHistory>(); }

QList<PartType> GuardModule::provides() const { return partTypes<GuardStore>(); }

void GuardModule::build(AppModel &model)
{
    const AppEnvironment &environment = model.environment();
    GuardStore::Environment own;
    own.defaults = environment.defaults;
    // The history must already be provided to the model here, which is why needs() names it.
    own.history = &model.get<MemoryHistory>();
    own.workspace = environment.workspace;
    own.notifications = environment.notifications;
    own.clock = environment.clock;
    store_ = new GuardStore(own, &model);
    model.provide(*store_);
    model.passes().onPass([store = store_](const Pass &pass) { store->tick(pass.snapshot); });
}

void GuardModule::start() { store_->start(); }
