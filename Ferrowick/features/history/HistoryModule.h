#pragma once

#include "Ferrowick/model/FeatureModule.h"

class HistoryRecord;

// The memory history of the last 24 hours: its record, which takes a sample
// of a pass every 30 s, loads the file at start and saves it at quit, and
// answers for the history (MemoryHistory) to the pages and the guard.
class HistoryModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("history"); }
    QList<PartType> provides() const override;
    void build(AppModel &model) override;
    void start() override;

private:
    HistoryRecord *record_ = nullptr;
};
