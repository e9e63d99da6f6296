#pragma once

#include "Ferrowick/engine/Workspace.h"

#include <QList>
#include <QStringList>

// Meeting mode: the chosen apps quit for the meeting and come back after it.
namespace MeetingMode {

struct Suspension {
    QList<RunningApplication> quit; // in the order of the chosen apps
    QStringList paths;              // to reopen afterwards, each once
};

// The running apps among the chosen ones (never a part of the session) and
// the bundle paths to reopen them by.
Suspension suspension(const QStringList &meetingApps, const QList<RunningApplication> &apps);

} // namespace MeetingMode
