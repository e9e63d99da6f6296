#pragma once

#include "Ferrowick/model/FeatureModule.h"

// The vitals feature: its reading of every pass (the machine's vital signs)
// and its store, which keeps the histories of those readings.
class VitalsModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("vitals"); }
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
};
