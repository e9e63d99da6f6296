#include "Ferrowick/features/localhost/PortProbe.h"

#include "Ferrowick/engine/Strand.h"
#include "Platform/net/DockerProxy.h"

#include <QCoroFuture>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using Platform::ListeningSocket;
namespace SocketTable = Platform::SocketTable;

namespace {

// What one walk of a process found. `socketInodes` is absent when the cached
// walk was kept because the descriptor count had not changed.
struct Walk {
    qint32 pid = 0;
    qint32 fdBytes = 0;
    std::optional<QList<quint64>> socketInodes;
};

// The process's listening sockets in descriptor order.
QList<Core::ListeningPort> listeningPorts(qint32 pid, const QList<quint64> &inodes,
                                          const QHash<quint64, ListeningSocket> &listening)
{
    QList<Core::ListeningPort> ports;
    for (const quint64 inode : inodes) {
        const auto it = listening.constFind(inode);
        if (it == listening.constEnd() || it->port == 0)
            continue;
        ports.append(Core::ListeningPort{it->port, pid, it->loopbackOnly, it->ipv6});
    }
    return ports;
}

// The listeners of the root-owned forwarders of a docker engine, found by the
// host port their command line names (their descriptors are not ours to read).
QList<Core::ListeningPort> proxyPorts(const QString &procRoot, const QList<std::pair<qint32, quint32>> &proxies,
                                      const QHash<quint64, ListeningSocket> &listening)
{
    QList<Core::ListeningPort> ports;
    for (const auto &[pid, uid] : proxies) {
        const auto published = Platform::DockerProxy::read(procRoot, pid);
        if (!published || published->proto != u"tcp")
            continue;
        for (const ListeningSocket &s : listening) {
            if (s.port != published->hostPort || s.uid != uid)
                continue;
            if (!published->hostIP.isEmpty() && s.address != published->hostIP)
                continue;
            ports.append(Core::ListeningPort{s.port, pid, s.loopbackOnly, s.ipv6});
        }
    }
    return ports;
}

} // namespace

struct PortProbe::Impl {
    struct Cached {
        qint32 fdBytes = 0;
        QList<Core::ListeningPort> ports;
        Core::Date at;           // start of the scan that walked the process
        quint64 socketsSeen = 0; // the listening sockets the walk was made against
    };

    QHash<qint32, Cached> cache;
    // The inodes of the machine's listening sockets at the last scan, and
    // how many times they have changed.
    QList<quint64> listeningInodes;
    quint64 socketsSeen = 0;
    quint32 myUID = 0;
    QString procRoot;
    std::function<Core::Date()> clock;
    ListeningSource listening;
    // Last, so it is destroyed first and lets a running scan finish.
    Strand strand{QStringLiteral("port-probe")};

    QList<Core::ListeningPort> scanOnStrand(const QList<qint32> &candidates,
                                            const QList<std::pair<qint32, quint32>> &proxies);
    QHash<quint64, ListeningSocket> listeningByInode() const
    {
        QHash<quint64, ListeningSocket> byInode;
        for (const ListeningSocket &s : listening())
            if (s.inode != 0 && !byInode.contains(s.inode))
                byInode.insert(s.inode, s);
        return byInode;
    }
    QList<Walk> walkAll(const QList<qint32> &candidates, Core::Date now) const;
};

// One scan's walks. A process whose last walk found no listening socket is
// not looked at while the machine's listening sockets stay the ones that
// walk was made against: it cannot listen on a socket that does not exist,
// whatever its descriptors do. For the others the descriptor counts come
// first, in one batch (one stat per process); only the processes whose
// count changed, or whose walk is 30 s old, are walked, in at most eight
// batches side by side.
QList<Walk> PortProbe::Impl::walkAll(const QList<qint32> &candidates, Core::Date now) const
{
    QList<Walk> walks;
    walks.reserve(candidates.size());
    QList<qint32> counted; // the candidates whose descriptors are counted
    QList<qsizetype> countedAt;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const auto it = cache.constFind(candidates[i]);
        const bool listensOnNothingNew =
            it != cache.constEnd() && it->ports.isEmpty() && it->socketsSeen == socketsSeen;
        // A walk stamped in the future (the clock was set back) is stale.
        const bool stampedBefore = it != cache.constEnd() && now.timeIntervalSince(it->at) >= 0;
        walks.append(Walk{candidates[i], it != cache.constEnd() ? it->fdBytes : 0, std::nullopt});
        if (!(listensOnNothingNew && stampedBefore)) {
            counted.append(candidates[i]);
            countedAt.append(i);
        }
    }
    const QList<qint32> counts = SocketTable::descriptorCounts(procRoot, counted);
    QList<qsizetype> toWalk;
    for (qsizetype c = 0; c < counted.size(); ++c) {
        const qsizetype i = countedAt[c];
        walks[i].fdBytes = counts[c];
        const auto it = cache.constFind(candidates[i]);
        const double age = it != cache.constEnd() ? now.timeIntervalSince(it->at) : -1;
        const bool fresh = age >= 0 && age < walkLifetime;
        const bool reusable = it != cache.constEnd() && fresh && it->fdBytes == counts[c];
        if (!reusable)
            toWalk.append(i);
    }
    const auto walkOne = [&](qsizetype i) {
        Walk &w = walks[i];
        w.socketInodes = w.fdBytes > 0 ? SocketTable::socketInodes(procRoot, w.pid) : QList<quint64>{};
    };
    // A handful of walks is cheaper than handing them to other threads.
    constexpr qsizetype inlineWalks = 16;
    if (toWalk.size() <= inlineWalks) {
        for (const qsizetype i : std::as_const(toWalk))
            walkOne(i);
        return walks;
    }
    const qsizetype batches = std::min<qsizetype>(maxConcurrentWalks, toWalk.size());
    QList<QFuture<void>> running;
    for (qsizetype b = 0; b < batches; ++b) {
        // Each batch fills only its own walks.
        running.append(QtConcurrent::run(Pools::utility(), [&, b] {
            for (qsizetype k = b; k < toWalk.size(); k += batches)
                walkOne(toWalk[k]);
        }));
    }
    for (QFuture<void> &f : running)
        f.waitForFinished();
    return walks;
}

QList<Core::ListeningPort> PortProbe::Impl::scanOnStrand(const QList<qint32> &candidates,
                                                         const QList<std::pair<qint32, quint32>> &proxies)
{
    const Core::Date now = clock();
    QHash<quint64, ListeningSocket> byInode = listeningByInode();
    QList<quint64> inodes = byInode.keys();
    std::sort(inodes.begin(), inodes.end());
    if (inodes != listeningInodes) {
        listeningInodes = std::move(inodes);
        ++socketsSeen;
    }
    const QList<Walk> walks = walkAll(candidates, now);

    // The socket table is read again after the walks: a socket opened after
    // the first reading would otherwise be missing from a walk whose
    // descriptor count already includes it, and stay hidden behind the
    // unchanged count.
    const bool anyWalked = std::any_of(walks.cbegin(), walks.cend(),
                                       [](const Walk &w) { return w.socketInodes && !w.socketInodes->isEmpty(); });
    if (anyWalked || !proxies.isEmpty())
        byInode = listeningByInode();

    QList<Core::ListeningPort> found;
    QSet<qint32> seen;
    for (const Walk &walk : walks) {
        seen.insert(walk.pid);
        if (walk.socketInodes)
            cache.insert(walk.pid,
                         Cached{walk.fdBytes, listeningPorts(walk.pid, *walk.socketInodes, byInode), now, socketsSeen});
        if (const auto it = cache.constFind(walk.pid); it != cache.constEnd())
            found.append(it->ports);
    }
    for (auto it = cache.begin(); it != cache.end();)
        it = seen.contains(it.key()) ? std::next(it) : cache.erase(it);
    found.append(proxyPorts(procRoot, proxies, byInode));

    // One entry per pid and port: the first socket in descriptor order wins.
    QList<Core::ListeningPort> ports;
    QSet<std::pair<qint32, quint16>> ids;
    for (const Core::ListeningPort &p : std::as_const(found)) {
        if (ids.contains({p.pid, p.port}))
            continue;
        ids.insert({p.pid, p.port});
        ports.append(p);
    }
    std::stable_sort(ports.begin(), ports.end(),
                     [](const Core::ListeningPort &a, const Core::ListeningPort &b) { return a.port < b.port; });
    return ports;
}

PortProbe::PortProbe(Platform::SystemRoots roots, ListeningSource listening) : impl_(std::make_shared<Impl>())
{
    impl_->procRoot = roots.proc;
    impl_->myUID = roots.uid;
    impl_->clock = std::move(roots.clock);
    if (listening) {
        impl_->listening = std::move(listening);
    } else {
        impl_->listening = [root = roots.proc] { return SocketTable::listening(root); };
    }
}

PortProbe::~PortProbe() = default;

quint32 PortProbe::myUID() const { return impl_->myUID; }

namespace {
// The user's own processes, whose descriptors are walked, and the rootful
// docker engine's proxies, whose command lines name the ports they publish.
struct Candidates {
    QList<qint32> own;
    QList<std::pair<qint32, quint32>> proxies;
};
Candidates candidatesOf(const QList<Core::ProcessSample> &processes, quint32 uid)
{
    Candidates c;
    for (const Core::ProcessSample &p : processes) {
        if (p.uid == uid && p.pid > 0)
            c.own.append(p.pid);
        else if (p.pid > 0 && p.name == Platform::DockerProxy::processName)
            c.proxies.append({p.pid, p.uid});
    }
    return c;
}
} // namespace

QList<Core::ListeningPort> PortProbe::read(const QList<Core::ProcessSample> &processes)
{
    const Candidates c = candidatesOf(processes, impl_->myUID);
    Impl *state = impl_.get();
    return state->strand.run([state, c] { return state->scanOnStrand(c.own, c.proxies); }).result();
}

QCoro::Task<QList<Core::ListeningPort>> PortProbe::scan(const QList<Core::ProcessSample> &processes)
{
    const Candidates c = candidatesOf(processes, impl_->myUID);
    const QList<qint32> &candidates = c.own;
    const QList<std::pair<qint32, quint32>> &proxies = c.proxies;
    // The frame keeps the state alive until the scan is done, even if the
    // probe is destroyed meanwhile; the work on the strand only borrows it.
    const std::shared_ptr<Impl> impl = impl_;
    Impl *state = impl.get();
    // Named, not a temporary inside the co_await: GCC 12 destroys captured
    // temporaries of an awaited expression twice.
    QFuture<QList<Core::ListeningPort>> scanned =
        impl->strand.run([state, candidates, proxies] { return state->scanOnStrand(candidates, proxies); });
    co_return co_await scanned;
}
