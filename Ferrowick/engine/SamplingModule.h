#pragma once

#include "Ferrowick/model/FeatureModule.h"

class Sampler;

// The heartbeat as a module: it makes the sampler over the model's
// workspace and provides it, and starts it before any module that follows
// its passes starts.
class SamplingModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("sampling"); }
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
    void start() override;

private:
    Sampler *sampler_ = nullptr;
};
