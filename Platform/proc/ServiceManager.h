#pragma once

#include "Platform/proc/ProcTable.h"

#include <QList>
#include <QSet>

#include <optional>

namespace Platform {

// The user's own service manager (systemd --user) as the process table shows
// it: its pid, and the processes of the services it runs.
namespace ServiceManager {

// The service manager of `uid`: the process in
// /user.slice/user-<uid>.slice/user@<uid>.service/init.scope, or else a
// process named "systemd" of that user whose parent is pid 1. Nothing when
// the user has none.
std::optional<qint32> userManagerPid(const QList<ProcTable::Process> &processes, quint32 uid);

// The pids in a "*.service" unit under user@<uid>.service, except the
// desktop-application units ("app-*").
QSet<qint32> servicePids(const QList<ProcTable::Process> &processes, quint32 uid);

} // namespace ServiceManager
} // namespace Platform
