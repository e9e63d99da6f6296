#pragma once

#include "Core/AppGroup.h"
#include "Ferrowick/ui/GlassCard.h"

#include <QList>

class QVBoxLayout;

// The app groups that draw energy right now, highest first, each with a
// gauge against the top one and its CPU share.
class TopEnergyCard : public GlassCard {
    Q_OBJECT
public:
    explicit TopEnergyCard(qsizetype limit, QWidget *parent = nullptr);

    // Groups above 0, highest first (ties keep the snapshot's order), at
    // most `limit`.
    static QList<Core::AppGroup> rows(const QList<Core::AppGroup> &groups, qsizetype limit);
    // The first row's figure, at least 1; 1 without rows.
    static double scale(const QList<Core::AppGroup> &rows);
    static QString cpuText(double cpuPercent);
    // What the card says without rows: where energy is not measured at all,
    // that it is not, rather than that nothing uses much.
    static QString emptyText(bool energyMeasured);

    const QList<Core::AppGroup> &shownRows() const { return shown_; }
    // Shows the rows of a pass's groups.
    void setGroups(const QList<Core::AppGroup> &groups);

private:
    qsizetype limit_;
    QVBoxLayout *list_ = nullptr;
    QList<Core::AppGroup> shown_;
    bool built_ = false;
};
