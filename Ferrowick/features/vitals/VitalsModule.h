#pragma once

#include "Ferrowick/model/FeatureModule.h"

// The vitals feature: its store, which keeps the histories of each pass's
// vitals sample.
class VitalsModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("vitals"); }
    void build(AppModel &model) override;
};
