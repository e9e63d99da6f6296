#include "Platform/proc/ServiceManager.h"

namespace Platform::ServiceManager {

namespace {

// The earliest-started of the processes that pass `accept`; pid breaks ties.
template <typename F>
std::optional<qint32> earliest(const QList<ProcTable::Process> &processes, F accept)
{
    const ProcTable::Process *best = nullptr;
    for (const auto &p : processes) {
        if (!accept(p))
            continue;
        if (!best || p.startTicks < best->startTicks || (p.startTicks == best->startTicks && p.pid < best->pid))
            best = &p;
    }
    return best ? std::optional(best->pid) : std::nullopt;
}

} // namespace

std::optional<qint32> userManagerPid(const QList<ProcTable::Process> &processes, quint32 uid)
{
    const QString scope = QStringLiteral("/user.slice/user-%1.slice/user@%1.service/init.scope").arg(uid);
    // The manager's scope also holds its PAM helper, started after it.
    if (const auto pid = earliest(processes, [&](const auto &p) { return p.uid == uid && p.cgroup.endsWith(scope); }))
        return pid;
    return earliest(processes,
                    [&](const auto &p) { return p.uid == uid && p.ppid == 1 && p.name == QLatin1String("systemd"); });
}

QSet<qint32> servicePids(const QList<ProcTable::Process> &processes, quint32 uid)
{
    const QString manager = QStringLiteral("/user@%1.service/").arg(uid);
    QSet<qint32> pids;
    for (const auto &p : processes) {
        const qsizetype at = p.cgroup.indexOf(manager);
        if (at < 0)
            continue;
        // The unit is the first component below the manager that is not a
        // slice; deeper components are the unit's own sub-groups.
        const QStringList components = p.cgroup.mid(at + manager.size()).split(u'/', Qt::SkipEmptyParts);
        for (const QString &component : components) {
            if (component.endsWith(QLatin1String(".slice")))
                continue;
            if (component.endsWith(QLatin1String(".service")) && !component.startsWith(QLatin1String("app-")))
                pids.insert(p.pid);
            break;
        }
    }
    return pids;
}

} // namespace Platform::ServiceManager
