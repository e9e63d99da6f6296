#pragma once

#include "Core/SessionParts.h"
#include "Ferrowick/model/DesktopSession.h"
#include "Platform/desktop/X11Session.h"
#include "Platform/proc/ProcTable.h"
#include "Platform/proc/SystemRoots.h"
#include "Platform/session/SessionBus.h"
#include "Platform/session/SessionSockets.h"

#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

// Finds the desktop session's own processes at every pass, from what the
// desktop says of itself and what the process table shows, and answers which
// they are from any thread. It asks on the sampler's worker, so the round
// trips to the display and the bus wake no thread but that one, and what it
// found becomes the answer on the GUI thread with the pass that shows it.
// The display, the bus and the sockets' listeners are asked again only when
// something says they changed: the display tells of a new window manager,
// panel or tray (a dozen round trips to the X server a pass otherwise), the
// bus reports a new
// owner of a session name, a process found through them has gone, a session
// socket has a new listener, or a number of passes went by (a service the
// service manager starts on demand takes over a socket it already held). A
// display that cannot tell of its changes is asked every pass.
class SessionWatch final : public QObject, public DesktopSession {
    Q_OBJECT
public:
    // Where the facts come from; what is empty adds nothing.
    struct Sources {
        std::function<Platform::X11Session::SessionClients()> display;
        // Calls back (on this thread) when the display's answer may have
        // changed, for as long as the owner lives; false when it cannot.
        std::function<bool(QObject *owner, std::function<void()> changed)> watchDisplay;
        std::function<Platform::SessionBus::Owners()> bus;
        // The bus whose session names are watched for a change of owner.
        std::optional<QDBusConnection> watchedBus;
        // Who holds the session's sockets, and which sockets listen now.
        std::function<Platform::SessionSockets::Listeners()> listeners;
        std::function<QSet<quint64>()> listening;
        QStringList loginSessions;
        std::optional<qint32> sessionLeader;
    };
    // This desktop's: the application's X display, its session bus, the
    // sockets its environment names, the roots' procfs.
    static Sources system(const Platform::SystemRoots &roots);

    // Passes after which the display, the bus and the sockets are asked
    // again whatever.
    static constexpr int refreshPasses = 30;

    explicit SessionWatch(QObject *parent = nullptr);
    ~SessionWatch() override;

    // GUI thread, before the first pass.
    void setSources(Sources sources);
    // Finds the session's processes among one pass's table, without making
    // them the answer. One thread at a time: the sampler's worker.
    QSet<qint32> find(const QList<Platform::ProcTable::Process> &table, quint32 uid,
                      std::optional<qint32> serviceManager);
    // Finds them and makes them the answer at once.
    void update(const QList<Platform::ProcTable::Process> &table, quint32 uid, std::optional<qint32> serviceManager);

    QSet<qint32> parts() const override;
    // Replaces the answer until the next update.
    void setParts(QSet<qint32> parts);
    // What the last search found the session's processes by; on the thread
    // that searches.
    const Core::SessionParts::Facts &facts() const { return facts_; }

private:
    void watchBus();
    bool anyGone(const QSet<qint32> &pids, const QHash<qint32, quint64> &now, bool seenOnly = false) const;
    // The processes found through the display, the bus and the sockets.
    QSet<qint32> watchedPids() const;
    // The start of each process of `pids` that `table` lists.
    static QHash<qint32, quint64> ticksOf(const QList<Platform::ProcTable::Process> &table, const QSet<qint32> &pids);

    Sources sources_;
    QDBusServiceWatcher *busWatcher_ = nullptr;
    bool displayWatched_ = false;
    // Told on the GUI thread, read where the search runs.
    std::atomic<bool> displayStale_ = true;
    std::atomic<bool> busStale_ = true;
    Platform::X11Session::SessionClients display_;
    Platform::SessionBus::Owners busOwners_;
    bool socketsStale_ = true;
    Platform::SessionSockets::Listeners listeners_;
    int passesSinceRefresh_ = 0;
    QHash<qint32, quint64> lastTicks_; // the last table's watched pids → start ticks
    Core::SessionParts::Facts facts_;
    Core::SessionParts::Memo marking_;
    QList<Core::SessionParts::Process> rows_; // the last table, as the rule reads it

    mutable QMutex mutex_;
    QSet<qint32> parts_;
};
