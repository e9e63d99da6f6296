#include "Ferrowick/features/projects/ProjectsModule.h"

#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/model/AppModel.h"

void ProjectsModule::build(AppModel &model)
{
    store_ = new ProjectsStore(*model.environment().defaults, &model);
    if (model.environment().clock)
        store_->setClock(model.environment().clock);
    model.provide(*store_);
    model.provide<ProjectProcesses>(*store_);
    model.get<Sampler>().setHooks(
        {[store = store_] { return store->roots(); }, [store = store_] { store->refreshPidTrees(); }});
}

void ProjectsModule::quit() { store_->stopAll(); }
