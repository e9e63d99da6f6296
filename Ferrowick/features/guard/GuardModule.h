#pragma once

#include "Ferrowick/model/FeatureModule.h"

class GuardStore;

// The guard feature: its store, which takes a step on every pass (pressure,
// orphan clocks, quit rules, and leaks over the recorded history).
class GuardModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("guard"); }
    QList<PartType> needs() const override;
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
    void start() override;

private:
    GuardStore *store_ = nullptr;
};
