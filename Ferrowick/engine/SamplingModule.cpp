/*
 * Creates the sampler as a child of the model, which thereby owns it; build must run before start,
 * which uses the stored pointer.
 */
#include "Ferrowick/engine/SamplingModule.h"

#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/model/AppModel.h"

QList<PartType> SamplingModule::provides() const { return partTypes<Sampler>(); }

void SamplingModule::build(AppModel &model)
{
    const AppEnvironment &environment = model.environment();
    sampler_ = new Sampler(model.passes(), *environment.workspace, environment.machine, &model);
    model.provide(*sampler_);
}

void SamplingModule::start() { sampler_->start(); }
