#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"

#include <QList>
#include <QSet>
#include <QString>

class Workspace;

// How the application ends other programs: quitting an app group the way the
// user would, and killing a set of processes (SIGTERM, then SIGKILL to the
// survivors after a grace period, sparing database servers).
//
// Every signal goes to the process that was chosen and to no other: each pid
// is tied to the start ticks it had when it was chosen, and a signal is sent
// only while the pid, pinned through a pidfd, still has them. Force is no
// exception. The pidfd opened for the first signal is the one the SIGKILL
// after the grace goes through, so a process that ended meanwhile is never
// looked up by its pid again. pid 0 and 1, our own pid, the user's service
// manager and every part of the desktop session (as the workspace knows
// them) are never signalled.
namespace ProcessControl {

// A process as an older snapshot saw it: the pid and its start time then.
struct Target {
    qint32 pid = 0;
    Core::Date startTime;
    friend bool operator==(const Target &, const Target &) = default;
};

// Time a SIGTERM'd process gets to end before SIGKILL.
inline constexpr int graceMilliseconds = 3000;

// Matched exactly against a process's short name and its executable's file
// name: either spares it from the SIGKILL after the grace period.
const QSet<QString> &sparedNames();

// Terminates (or force-terminates) the group's running application, or kills
// its processes when none runs; nothing at all when the leader's start time
// no longer matches the group's, or when any of its processes is part of the
// desktop session. Each helper is held to the start time the group recorded
// for it, and one without a recorded time is left alone. True when a request
// or a signal went out. GUI thread only.
bool quit(Workspace &workspace, const Core::AppGroup &group, bool force);

// Signals each target only while it still has the snapshot's start time, so
// a pid taken over since then is left alone. Any thread; returns at once
// with the number of processes the first signal reached.
int killTree(const Workspace &workspace, const QList<Target> &targets, bool force);

} // namespace ProcessControl
