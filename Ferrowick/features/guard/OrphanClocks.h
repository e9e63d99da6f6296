#pragma once

#include "Core/Date.h"
#include "Core/Orphan.h"
#include "Ferrowick/features/guard/GuardAlert.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The auto-quit clocks of orphaned processes: when each orphan was first
// seen, tied to the start time that tells its process apart from a later one
// with the same pid, and which orphans have run out their time.
class OrphanClocks {
public:
    struct Clock {
        Core::Date start; // the process's start time
        Core::Date seen;  // when the clock started
        friend bool operator==(const Clock &, const Clock &) = default;
    };

    // Process names never auto-quit as orphans.
    static const QSet<QString> &exempt();

    // Starts a clock for each new orphan of a pass; a clock survives only
    // while its pid still names the same process.
    void keep(const QList<Core::Orphan> &orphans, Core::Date now);
    // No time before `now` counts as orphan time.
    void restart(Core::Date now);
    // The orphans of a pass whose clock has run `minutes`, in the pass's
    // order, a pid once: never an exempt name, another user's process, the
    // process `ownPid` or a part of the session.
    QList<Core::Orphan> due(const QList<Core::Orphan> &orphans, Core::Date now, qint64 minutes, quint32 uid,
                            qint32 ownPid) const;
    void forget(const QList<Core::Orphan> &orphans);
    const QHash<qint32, Clock> &clocks() const { return clocks_; }

    // What is said after `stopped` of the due orphans were signalled.
    static GuardAlert stoppedAlert(int stopped, const QList<Core::Orphan> &due, Core::Date now);

private:
    QHash<qint32, Clock> clocks_;
};
