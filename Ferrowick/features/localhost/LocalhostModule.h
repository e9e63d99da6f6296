#pragma once

#include "Ferrowick/model/FeatureModule.h"

// The localhost feature: its reading of a pass (the listening ports and what
// answers on them) and its store, which builds the server rows from the
// pass, the projects' process trees and the containers.
class LocalhostModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("localhost"); }
    QList<PartType> needs() const override;
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
};
