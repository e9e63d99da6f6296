#pragma once

#include "Core/AppGroup.h"
#include "Ferrowick/ui/GlassCard.h"

#include <QList>

class QVBoxLayout;

// The ten app groups with the highest CPU share, each with a gauge and its
// memory footprint. The gauge is the group's energy impact against the
// heaviest of them; where no energy is measured (Linux bills none) it is the
// group's CPU share against the busiest, so it still says who is busy.
class TopProcessesTable : public GlassCard {
    Q_OBJECT
public:
    static constexpr qsizetype maxRows = 10;

    explicit TopProcessesTable(QWidget *parent = nullptr);

    // Highest share first (ties keep the snapshot's order), at most ten.
    static QList<Core::AppGroup> rows(const QList<Core::AppGroup> &groups);
    // The largest energy figure among the rows, at least 1.
    static double energyScale(const QList<Core::AppGroup> &rows);
    // Whether any row draws energy: the gauges show energy, else CPU.
    static bool gaugesShowEnergy(const QList<Core::AppGroup> &rows);
    // Each row's gauge, between 0 and 1, in row order.
    static QList<double> gaugeShares(const QList<Core::AppGroup> &rows);
    static QString cpuText(double cpuPercent);

    const QList<Core::AppGroup> &shownRows() const { return shown_; }
    // Shows the rows of a pass's groups.
    void setGroups(const QList<Core::AppGroup> &groups);

private:
    QVBoxLayout *list_ = nullptr;
    QList<Core::AppGroup> shown_;
    bool built_ = false;
};
