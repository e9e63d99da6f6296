#include "Ferrowick/engine/SamplingModule.h"

#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/model/AppModel.h"

void SamplingModule::build(AppModel &model)
{
    const AppEnvironment &environment = model.environment();
    sampler_ = new Sampler(model.passes(), *environment.workspace, environment.machine, &model);
    model.provide(*sampler_);
}

void SamplingModule::start() { sampler_->start(); }
