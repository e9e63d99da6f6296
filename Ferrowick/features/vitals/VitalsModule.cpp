#include "Ferrowick/features/vitals/VitalsModule.h"

#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/model/AppModel.h"

void VitalsModule::build(AppModel &model)
{
    auto *store = new VitalsStore(&model);
    model.provide(*store);
    model.onPass([store](const Snapshot &snapshot, const std::optional<Core::VitalsSample> &vitals) {
        if (vitals)
            store->ingest(*vitals, snapshot.memory);
    });
}
