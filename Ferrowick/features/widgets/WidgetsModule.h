#pragma once

#include "Ferrowick/model/FeatureModule.h"

// The desktop widgets' file: written from each pass with the server rows of
// that pass, when the environment has a publisher.
class WidgetsModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("widgets"); }
    QStringList reads() const override { return {QStringLiteral("localhost")}; }
    void build(AppModel &model) override;
};
