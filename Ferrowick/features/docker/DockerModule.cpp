/*
 * Registers one DockerStore, a Qt child of the AppModel, under two types; build() must precede
 * start(), as store_ is null until then.
 */
#include "Ferrowick/features/docker/DockerModule.h"

#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/model/AppModel.h"

QList<PartType> DockerModule::provides() const { return partTypes<DockerStore, ContainerPorts>(); }

void DockerModule::build(AppModel &model)
{
    store_ = new DockerStore(&model);
    model.provide(*store_);
    model.provide<ContainerPorts>(*store_);
}

void DockerModule::start() { store_->start(); }
