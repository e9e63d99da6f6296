/*
 * Creates the projects store, offers it to the model as itself and as ProjectProcesses, and links
 * it to the passes both ways: a source reads folders and process trees, and a listener returns
 * fresh trees to the store.
 */
#include "Ferrowick/features/projects/ProjectsModule.h"

#include "Ferrowick/features/projects/ProjectsSource.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"

QList<PartType> ProjectsModule::provides() const { return partTypes<ProjectsStore, ProjectProcesses>(); }

void ProjectsModule::build(AppModel &model)
{
    // The model is the store's Qt parent and owns it; store_ merely points to it.
    store_ = new ProjectsStore(*model.environment().defaults, &model);
    if (model.environment().clock)
        store_->setClock(model.environment().clock);
    model.provide(*store_);
    model.provide<ProjectProcesses>(*store_);
    model.passes().addSource(std::make_unique<ProjectsSource>(*store_));
    model.passes().onPass([store = store_](const Pass &pass) {
        if (pass.readings.fresh<ProjectTrees>())
            store->applyPidTrees(pass.reading<ProjectTrees>()->trees);
    });
}

void ProjectsModule::quit() { store_->stopAll(); }
