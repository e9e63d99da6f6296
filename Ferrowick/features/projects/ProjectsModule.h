#pragma once

#include "Ferrowick/model/FeatureModule.h"

class ProjectsStore;

// The projects feature: its store, which answers which processes belong to a
// running project, and its part of every pass: the folders that hold
// projects and the running projects' process trees.
class ProjectsModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("projects"); }
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
    void quit() override;

private:
    ProjectsStore *store_ = nullptr;
};
