#pragma once

#include "Ferrowick/model/FeatureModule.h"

class GuardStore;

// The guard feature: its store, which takes a step on every pass (pressure,
// orphan clocks, quit rules, leaks) and answers for the memory history.
class GuardModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("guard"); }
    void build(AppModel &model) override;
    void start() override;

private:
    GuardStore *store_ = nullptr;
};
