/*
 * Each pass carries a tick and a process count from the source to the store, through the callback
 * that build() registers.
 */
#include "ScratchFeature.h"

#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/Snapshot.h"

void ScratchSource::read(PassWork &work) { work.put(ScratchReading{work.tick(), work.snapshot().processes.size()}); }

void ScratchModule::build(AppModel &model)
{
    store_ = new ScratchStore(&model);
    model.provide(*store_);
    model.passes().addSource(std::make_unique<ScratchSource>());
    const ServerRows &servers = model.get<ServerRows>();
    model.passes().onPass([store = store_, &servers](const Pass &pass) {
        ++store->passes;
        store->rowsSeen = servers.rowsOf(pass).size();
        // Without a fresh reading the store keeps its old one, though passes and rowsSeen have
        // already moved on.
        if (pass.readings.fresh<ScratchReading>())
            store->take(*pass.reading<ScratchReading>());
    });
}
