#pragma once

#include "Ferrowick/model/FeatureModule.h"

// The clean feature: its store over the desktop's Trash, folders and
// installed applications.
class CleanModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("clean"); }
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
};
