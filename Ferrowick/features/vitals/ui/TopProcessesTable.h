#pragma once

#include "Core/AppGroup.h"
#include "Ferrowick/ui/GlassCard.h"

#include <QList>

class AppModel;
class QVBoxLayout;

// The ten app groups with the highest CPU share, each with its energy
// impact against the heaviest of them and its memory footprint.
class TopProcessesTable : public GlassCard {
    Q_OBJECT
public:
    static constexpr qsizetype maxRows = 10;

    explicit TopProcessesTable(AppModel &model, QWidget *parent = nullptr);

    // Highest share first (ties keep the snapshot's order), at most ten.
    static QList<Core::AppGroup> rows(const QList<Core::AppGroup> &groups);
    // The largest energy figure among the rows, at least 1.
    static double energyScale(const QList<Core::AppGroup> &rows);
    static QString cpuText(double cpuPercent);

    const QList<Core::AppGroup> &shownRows() const { return shown_; }
    void refresh();

private:
    AppModel &model_;
    QVBoxLayout *list_ = nullptr;
    QList<Core::AppGroup> shown_;
    bool built_ = false;
};
