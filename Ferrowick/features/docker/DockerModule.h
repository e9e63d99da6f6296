#pragma once

#include "Ferrowick/model/FeatureModule.h"

class DockerStore;

// The docker feature: its store, which answers which container is behind a
// port, and the loop that follows the engine.
class DockerModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("docker"); }
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
    void start() override;

private:
    DockerStore *store_ = nullptr;
};
