/*
 * Keeps the last answers of the display, the bus and the sockets, and at each pass asks again only
 * those that are marked stale or whose processes have changed. The answers become facts, from
 * which the marking rule picks the session's processes out of the pass's table. Change callbacks
 * only set flags, which the next search consumes. A search leaves the published set alone;
 * setParts replaces it under the mutex, so readers see either the old set or the new one.
 */
#include "Ferrowick/engine/SessionWatch.h"

#include "Platform/session/LoginSession.h"

#include <QDBusServiceWatcher>

SessionWatch::SessionWatch(QObject *parent) : QObject(parent) {}

SessionWatch::~SessionWatch() = default;

SessionWatch::Sources SessionWatch::system(const Platform::SystemRoots &roots)
{
    Sources s;
    s.display = &Platform::X11Session::sessionClients;
    s.watchDisplay = &Platform::X11Session::watchSessionClients;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    s.bus = [bus] { return Platform::SessionBus::read(bus); };
    s.watchedBus = bus;
    const QList<Platform::SessionSockets::Socket> sockets = Platform::SessionSockets::fromEnvironment();
    // Held by value, because the lambda runs at later passes, when the caller's roots may be gone.
    // Both socket lambdas share one list, so the inodes compared in find belong to the same
    // sockets.
    s.listeners = [sockets, proc = roots.proc, uid = roots.uid] {
        return Platform::SessionSockets::listeners(proc, uid, sockets);
    };
    s.listening = [sockets, proc = roots.proc] { return Platform::SessionSockets::currentInodes(proc, sockets); };
    s.loginSessions = Platform::LoginSession::ownSessions();
    s.sessionLeader = Platform::LoginSession::sessionLeader();
    return s;
}

void SessionWatch::setSources(Sources sources)
{
    sources_ = std::move(sources);
    // Answers kept from earlier sources say nothing about the new ones, so all three are asked at
    // the next search.
    displayStale_ = true;
    busStale_ = true;
    socketsStale_ = true;
    // A watch of earlier sources may still call: it only makes the next
    // pass ask again.
    displayWatched_ = sources_.watchDisplay && sources_.watchDisplay(this, [this] { displayStale_ = true; });
    delete busWatcher_;
    // Cleared because watchBus may return without making a new watcher, which would leave a
    // pointer to the deleted one.
    busWatcher_ = nullptr;
    watchBus();
}

void SessionWatch::watchBus()
{
    // Without a watcher, a new owner is noticed only when a known process goes or the periodic
    // refresh comes.
    if (!sources_.watchedBus || !sources_.watchedBus->isConnected())
        return;
    busWatcher_ = new QDBusServiceWatcher(this);
    busWatcher_->setConnection(*sources_.watchedBus);
    busWatcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    busWatcher_->setWatchedServices(Platform::SessionBus::watchPatterns());
    // A tray host or notification server that restarts, or starts late.
    connect(busWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { busStale_ = true; });
}

// Whether a process of `pids` has ended or its pid been taken since the
// last table. With `seenOnly`, a pid the last table did not show is passed
// over: the display names the owners of windows by the server's pids, which
// a process table of another pid namespace never shows.
bool SessionWatch::anyGone(const QSet<qint32> &pids, const QHash<qint32, quint64> &now, bool seenOnly) const
{
    for (const qint32 pid : pids) {
        const auto was = lastTicks_.constFind(pid);
        const bool seen = was != lastTicks_.cend();
        if (seenOnly && !seen)
            continue;
        const auto it = now.constFind(pid);
        // A pid alone does not identify a process, so start ticks are compared too: pid 500 with
        // 9000 last time and 9500 now is another process. A pid missing from the last table but
        // present now does not count as gone.
        if (it == now.cend() || (seen && *was != *it))
            return true;
    }
    return false;
}

QSet<qint32> SessionWatch::watchedPids() const
{
    QSet<qint32> pids(busOwners_.names.cbegin(), busOwners_.names.cend());
    if (busOwners_.daemon)
        pids.insert(*busOwners_.daemon);
    pids += listeners_.all;
    pids += display_.windowManager + display_.trayHost + display_.panels;
    if (display_.server)
        pids.insert(*display_.server);
    return pids;
}

QHash<qint32, quint64> SessionWatch::ticksOf(const QList<Platform::ProcTable::Process> &table, const QSet<qint32> &pids)
{
    QHash<qint32, quint64> ticks;
    // With nothing to follow, the walk over the whole table is spared.
    if (pids.isEmpty())
        return ticks;
    for (const auto &p : table)
        if (pids.contains(p.pid))
            ticks.insert(p.pid, p.startTicks);
    return ticks;
}

void SessionWatch::update(const QList<Platform::ProcTable::Process> &table, quint32 uid,
                          std::optional<qint32> serviceManager)
{
    setParts(find(table, uid, serviceManager));
}

QSet<qint32> SessionWatch::find(const QList<Platform::ProcTable::Process> &table, quint32 uid,
                                std::optional<qint32> serviceManager)
{
    // Only the few processes found through the desktop are followed from
    // table to table.
    const QSet<qint32> watched = watchedPids();
    // Taken before any source is asked, so that the kept answers are checked against this table.
    QHash<qint32, quint64> ticks = ticksOf(table, watched);

    // The thirtieth search since the last refresh marks everything stale: at a pass every 2 s that
    // is about once a minute, at 10 s every five minutes.
    if (++passesSinceRefresh_ >= refreshPasses) {
        passesSinceRefresh_ = 0;
        displayStale_ = true;
        busStale_ = true;
        socketsStale_ = true;
    }
    if (sources_.bus) {
        QSet<qint32> owners(busOwners_.names.cbegin(), busOwners_.names.cend());
        if (busOwners_.daemon)
            owners.insert(*busOwners_.daemon);
        // Cleared before asking, so a change told meanwhile asks again.
        if (busStale_.exchange(false) || anyGone(owners, ticks))
            busOwners_ = sources_.bus();
    }
    if (sources_.listeners) {
        bool stale = socketsStale_ || anyGone(listeners_.all, ticks);
        // The inodes are read only when nothing else has already called for a new reading; a
        // difference from those stored with the last answer means the sockets changed.
        if (!stale && sources_.listening)
            stale = sources_.listening() != listeners_.inodes;
        if (stale) {
            listeners_ = sources_.listeners();
            socketsStale_ = false;
        }
    }
    if (sources_.display) {
        QSet<qint32> clients = display_.windowManager + display_.trayHost + display_.panels;
        if (display_.server)
            clients.insert(*display_.server);
        // The exchange comes first so that the flag is cleared on every path. Pids the last table
        // did not show are passed over, or a display naming foreign pids would be asked at every
        // pass.
        if (displayStale_.exchange(false) || !displayWatched_ || anyGone(clients, ticks, true))
            display_ = sources_.display();
    }
    const Platform::X11Session::SessionClients &display = display_;

    Core::SessionParts::Facts facts;
    facts.uid = uid;
    if (display.server) {
        facts.found.insert(*display.server);
        facts.displayServers.insert(*display.server);
    }
    facts.found += display.windowManager;
    facts.found += display.trayHost;
    facts.found += display.panels;
    // The daemon counts both as a found process and as a bus, while owners of names are only
    // found.
    if (busOwners_.daemon) {
        facts.found.insert(*busOwners_.daemon);
        facts.buses.insert(*busOwners_.daemon);
    }
    for (const qint32 pid : std::as_const(busOwners_.names))
        facts.found.insert(pid);
    facts.found += listeners_.all;
    // Added to the server the display named, if any, so a display server can also be known by its
    // socket alone.
    facts.displayServers += listeners_.display;
    facts.serviceManager = serviceManager;
    facts.sessionLeader = sources_.sessionLeader;
    facts.loginSessions = sources_.loginSessions;

    // Filled again in place each pass.
    QList<Core::SessionParts::Process> &processes = rows_;
    processes.clear();
    processes.reserve(table.size());
    for (const auto &p : table)
        processes << Core::SessionParts::Process{p.pid, p.ppid, p.uid, p.name, p.exePath, p.cgroup};
    // The facts are moved into the member only after marking has read them.
    QSet<qint32> parts = marking_.mark(processes, facts);
    facts_ = std::move(facts);
    const QSet<qint32> nowWatched = watchedPids();
    // If the answers changed who is followed, the ticks are gathered again from the same table;
    // otherwise new pids would have no start to compare at the next pass.
    lastTicks_ = nowWatched == watched ? std::move(ticks) : ticksOf(table, nowWatched);
    return parts;
}

QSet<qint32> SessionWatch::parts() const
{
    // The copy is made before the lock is released, so the caller's set is unaffected by a later
    // setParts.
    QMutexLocker lock(&mutex_);
    return parts_;
}

void SessionWatch::setParts(QSet<qint32> parts)
{
    QMutexLocker lock(&mutex_);
    parts_ = std::move(parts);
}
