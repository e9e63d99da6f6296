#pragma once

#include "Ferrowick/model/FeatureModule.h"

class ProjectsStore;

// The projects feature: its store, which answers which processes belong to a
// running project and tells the sampler which folders hold projects.
class ProjectsModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("projects"); }
    QStringList reads() const override { return {QStringLiteral("sampling")}; }
    void build(AppModel &model) override;
    void quit() override;

private:
    ProjectsStore *store_ = nullptr;
};
