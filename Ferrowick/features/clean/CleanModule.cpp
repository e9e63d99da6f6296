#include "Ferrowick/features/clean/CleanModule.h"

#include "Ferrowick/features/clean/CleanStore.h"
#include "Ferrowick/model/AppModel.h"

QList<PartType> CleanModule::provides() const { return partTypes<CleanStore>(); }

void CleanModule::build(AppModel &model)
{
    const AppEnvironment &environment = model.environment();
    auto *store = new CleanStore(CleanStore::desktopEnvironment(*environment.workspace, environment.places), &model);
    model.provide(*store);
}
