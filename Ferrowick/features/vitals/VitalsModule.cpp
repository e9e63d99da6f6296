/*
 * Wires the feature together: the source reads in each pass, and the callback hands the result to
 * the store, which the model owns as its QObject parent.
 */
#include "Ferrowick/features/vitals/VitalsModule.h"

#include "Core/VitalsSample.h"
#include "Ferrowick/features/vitals/VitalsSource.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"

QList<PartType> VitalsModule::provides() const { return partTypes<VitalsStore>(); }

void VitalsModule::build(AppModel &model)
{
    auto *store = new VitalsStore(&model);
    model.provide(*store);
    PassFeed &passes = model.passes();
    passes.addSource(std::make_unique<VitalsSource>(std::make_unique<VitalsProbe>(model.environment().machine)));
    passes.onPass([store](const Pass &pass) {
        // Without this check, a reading that is not fresh would add repeated points to the
        // histories.
        if (pass.readings.fresh<Core::VitalsSample>())
            store->ingest(*pass.reading<Core::VitalsSample>(), pass.snapshot.memory);
    });
}
