#include "Ferrowick/engine/SamplingModule.h"

#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/model/AppModel.h"

void SamplingModule::build(AppModel &model)
{
    model_ = &model;
    sampler_ = new Sampler(*model.environment().workspace, &model);
    model.provide(*sampler_);
}

void SamplingModule::start() { sampler_->start(model_); }
