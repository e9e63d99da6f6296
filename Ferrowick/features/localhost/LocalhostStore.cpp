#include "Ferrowick/features/localhost/LocalhostStore.h"

#include "Core/KnownService.h"
#include "Core/Text.h"
#include "Core/Toolchain.h"
#include "Ferrowick/engine/OwnedSleep.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/localhost/ShareEligibility.h"
#include "Ferrowick/model/ContainerPorts.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/ProjectProcesses.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/services/LinkOpener.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Platform/desktop/FileManager.h"
#include "Platform/net/DockerProxy.h"
#include "Platform/net/LoopbackProbe.h"
#include "Platform/proc/ProcTable.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace {

// Where the system keeps its own daemons and helpers.
bool systemPath(const QString &path)
{
    static const QLatin1String prefixes[] = {
        QLatin1String("/System/"),      QLatin1String("/usr/libexec/"), QLatin1String("/usr/lib/systemd/"),
        QLatin1String("/lib/systemd/"), QLatin1String("/usr/sbin/"),
    };
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](QLatin1String p) { return path.startsWith(p); });
}

// The system's own listener, or else an ordinary application's on a port of
// no known service. Each test is made only when the earlier ones leave the
// answer open: every row is judged on every pass.
bool isSystemRow(const Core::ListeningPort &port, const Core::ProcessSample *process, const Core::AppGroup *group)
{
    const QString path = process ? process->path : QString();
    const std::optional<QString> bundleID = group ? group->bundleID : std::nullopt;
    if (systemPath(path) || (bundleID && bundleID->startsWith(QLatin1String("com.apple."))))
        return true;
    if (Core::KnownService::name(port.port) || !process || !process->bundlePath())
        return false;
    const bool docker =
        path.contains(QLatin1String("Docker")) || (bundleID && bundleID->contains(QLatin1String("docker")));
    return !docker && !Core::Toolchain::matches(process->path, process->arguments);
}

// Within a millisecond of the snapshot's start time counts as the same start.
bool sameStart(Core::Date a, Core::Date b) { return std::fabs(a.timeIntervalSince(b)) < 0.001; }

// The start ticks of the process while it is still the one the snapshot
// showed; nothing once its pid belongs to another.
std::optional<quint64> stillRunning(const Core::ProcessSample &process)
{
    const auto live = Platform::ProcTable::readProcess(process.pid);
    if (!live || !sameStart(live->startTime, process.startTime))
        return std::nullopt;
    return live->startTicks;
}

// The debug switches of one of the user's own processes. Nothing else of its
// environment is read into text, and these are dropped once judged.
QHash<QString, QString> debugSwitches(const Core::ProcessSample &process)
{
    const auto ticks = stillRunning(process);
    if (!ticks)
        return {};
    Platform::ProcTable::Options options;
    options.detailsUid = quint32(::getuid());
    options.environmentKeys = ShareEligibility::switchNames();
    options.wantsArguments = [expected = *ticks](qint32, quint64 startTicks) { return startTicks == expected; };
    const auto live = Platform::ProcTable::readProcess(process.pid, options);
    return live && live->startTicks == *ticks ? live->environment : QHash<QString, QString>();
}

std::optional<QByteArray> askLoopback(quint16 port, bool ipv6, const QByteArray &request)
{
    using Family = Platform::LoopbackProbe::Family;
    const auto outcome =
        Platform::LoopbackProbe::ask(port, ipv6 ? Family::IPv6 : Family::IPv4, request, std::chrono::milliseconds(1500),
                                     nullptr, Platform::LoopbackProbe::Reading::whole);
    if (const auto *bytes = outcome ? std::get_if<Platform::LoopbackProbe::Outcome::Bytes>(&outcome->value) : nullptr)
        return bytes->data;
    return std::nullopt;
}

// Off the GUI thread: what only a look at the process and a question to the
// port tell.
ShareEligibility::Listener inspect(ShareEligibility::Listener listener, bool ipv6,
                                   const LocalhostStore::PortQuestion &ask)
{
    if (const auto &process = listener.process) {
        if (process->name == Platform::DockerProxy::processName) {
            // Root's forwarder: its command line, readable by all, names the
            // container port.
            if (stillRunning(*process)) {
                if (const auto published = Platform::DockerProxy::read(QStringLiteral("/proc"), process->pid))
                    listener.containerPort = published->containerPort;
            }
        } else if (process->uid == quint32(::getuid())) {
            listener.switches = debugSwitches(*process);
        }
    }
    // Only a listener that nothing else refuses is asked what it is.
    if (ShareEligibility::refusal(listener))
        return listener;
    listener.versionAnswer = ask(listener.port, ipv6, ShareEligibility::versionRequest());
    if (ShareEligibility::refusal(listener))
        return listener;
    listener.rootAnswer = ask(listener.port, ipv6, ShareEligibility::rootRequest());
    return listener;
}

} // namespace

LocalhostStore::LocalhostStore(QObject *parent)
    : ServerRows(parent), relay_(std::make_unique<LANRelay>()), lanLookup_(&lanIPAddress)
{
    lanIP_ = lanLookup_();
}

LocalhostStore::~LocalhostStore() = default;

void LocalhostStore::setNetwork(std::unique_ptr<LANRelay> relay, LanLookup lookup)
{
    relay_ = std::move(relay);
    lanLookup_ = std::move(lookup);
    setLanIP(lanLookup_());
}

void LocalhostStore::setShareError(const std::optional<QString> &message)
{
    if (message == shareError_)
        return;
    shareError_ = message;
    emit shareErrorChanged();
}

void LocalhostStore::setLanIP(const std::optional<QString> &ip)
{
    if (ip == lanIP_)
        return;
    lanIP_ = ip;
    emit lanIPChanged();
}

void LocalhostStore::setShared(quint16 port, std::optional<quint16> listenPort)
{
    if (listenPort ? shared_.value(port) == *listenPort && shared_.contains(port) : !shared_.contains(port))
        return;
    if (listenPort) {
        shared_.insert(port, *listenPort);
    } else {
        shared_.remove(port);
        owners_.remove(port);
    }
    emit sharedChanged();
}

void LocalhostStore::setSelectedID(const std::optional<QString> &id)
{
    if (id == selectedID_)
        return;
    selectedID_ = id;
    emit selectedIDChanged();
}

void LocalhostStore::setShowSystem(bool value)
{
    if (value == showSystem_)
        return;
    showSystem_ = value;
    emit showSystemChanged();
}

QList<PortRow> LocalhostStore::rows(const QList<Core::ProcessSample> &processes, const QList<Core::AppGroup> &groups,
                                    const ListeningPorts &listening, const QHash<QString, QSet<qint32>> &pidTrees,
                                    const QHash<quint16, QString> &hostPortMap) const
{
    // Only the listeners' processes and groups are looked up: a few among
    // hundreds or thousands.
    QSet<qint32> listeners;
    listeners.reserve(listening.ports.size());
    for (const Core::ListeningPort &port : listening.ports)
        listeners.insert(port.pid);
    QHash<qint32, const Core::ProcessSample *> processOf;
    processOf.reserve(listeners.size());
    for (const Core::ProcessSample &p : processes)
        if (listeners.contains(p.pid) && !processOf.contains(p.pid))
            processOf.insert(p.pid, &p); // the first sample of a pid wins
    QHash<qint32, const Core::AppGroup *> groupOf;
    groupOf.reserve(listeners.size());
    for (const Core::AppGroup &g : groups) {
        for (qint32 pid : g.pids)
            if (listeners.contains(pid))
                groupOf.insert(pid, &g); // the last group that lists a pid wins
    }
    const auto ownPid = qint32(QCoreApplication::applicationPid());
    const QSet<qint32> sessionParts = workspace_ ? workspace_->session().parts() : QSet<qint32>{};

    QList<PortRow> result;
    result.reserve(listening.ports.size());
    for (const Core::ListeningPort &port : listening.ports) {
        if (port.pid == ownPid)
            continue; // the application's own listeners (a LAN share) are no server of the user's
        const Core::ProcessSample *process = processOf.value(port.pid);
        const Core::AppGroup *group = groupOf.value(port.pid);
        // A hidden row is not built at all.
        const bool isSystem = isSystemRow(port, process, group);
        if (isSystem && !showSystem_)
            continue;
        PortRow row;
        row.port = port;
        if (process)
            row.process = *process;
        // A group's name is already displayable; a bare process name is not.
        row.ownerName = group     ? group->name
                        : process ? Core::Text::displayable(process->name)
                                  : QStringLiteral("PID ") + QString::number(port.pid);
        row.tool = process ? Core::Toolchain::label(*process) : QStringLiteral("?");
        row.health = listening.health.value(port.port, Core::PortHealth::unknown());
        row.isSystem = isSystem;
        row.sessionPart = sessionParts.contains(port.pid);
        if (const auto it = hostPortMap.constFind(port.port); it != hostPortMap.cend())
            row.container = *it;
        for (auto it = pidTrees.cbegin(); it != pidTrees.cend(); ++it) {
            if (it->contains(port.pid)) {
                row.projectID = it.key();
                break;
            }
        }
        result << std::move(row);
    }
    // The probe lists ports in order mostly, and a row is large to move.
    const auto byPort = [](const PortRow &a, const PortRow &b) { return a.port.port < b.port.port; };
    if (!std::is_sorted(result.cbegin(), result.cend(), byPort))
        std::stable_sort(result.begin(), result.end(), byPort);
    return result;
}

void LocalhostStore::follow(PassFeed &passes, Workspace &workspace, ProjectProcesses &projects,
                            ContainerPorts &containers)
{
    passes_ = &passes;
    workspace_ = &workspace;
    projects_ = &projects;
    containers_ = &containers;
    connect(&passes, &PassFeed::snapshotChanged, this, &LocalhostStore::rebuildRows);
    connect(&containers, &ContainerPorts::containersChanged, this, &LocalhostStore::rebuildRows);
    connect(&projects, &ProjectProcesses::pidTreesChanged, this, &LocalhostStore::rebuildRows);
    connect(this, &LocalhostStore::showSystemChanged, this, &LocalhostStore::rebuildRows);
    rebuildRows();
}

void LocalhostStore::rebuildRows()
{
    QList<PortRow> next = rowsOf(passes_->latest());
    if (next == currentRows_)
        return;
    currentRows_ = std::move(next);
    emit rowsChanged();
}

QList<PortRow> LocalhostStore::rowsOf(const Pass &pass) const
{
    static const QHash<QString, QSet<qint32>> noTrees;
    static const ListeningPorts noPorts;
    const ListeningPorts *listening = pass.reading<ListeningPorts>();
    return rows(pass.snapshot.processes, pass.snapshot.groups, listening ? *listening : noPorts,
                projects_ ? projects_->pidTrees() : noTrees,
                containers_ ? containers_->hostPortMap() : QHash<quint16, QString>{});
}

QString LocalhostStore::localURL(quint16 port) { return QStringLiteral("http://localhost:") + QString::number(port); }

void LocalhostStore::open(quint16 port) const
{
    const QUrl url(localURL(port));
    auto done = [self = QPointer<LocalhostStore>(const_cast<LocalhostStore *>(this)), url](bool opened) {
        if (!opened && self)
            emit self->cannotOpen(noLinkOpenerSentence, url.toString());
    };
    if (openUrl_)
        openUrl_(url, done);
    else
        Platform::DesktopOpen::system()(url, done);
}

void LocalhostStore::copyURL(quint16 port) const
{
    if (auto *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(localURL(port));
    }
}

void LocalhostStore::revealFolder(const PortRow &row, std::function<void(const QString &folder)> notOpened) const
{
    if (!row.process || !row.process->cwd)
        return;
    const QString folder = *row.process->cwd;
    auto done = [folder, notOpened = std::move(notOpened)](Platform::FileManager::Shown shown) {
        if (shown == Platform::FileManager::Shown::notOpened && notOpened)
            notOpened(folder);
    };
    if (reveal_)
        reveal_(folder, done);
    else
        Platform::FileManager::showFolders({folder}, QDBusConnection::sessionBus(),
                                           Platform::FileManager::defaultOpener(), done);
}

void LocalhostStore::stop(const PortRow &row) const
{
    // A port a running container publishes is stopped through docker: its
    // listener may well be a proxy of the engine's that is not ours to end.
    if (row.container) {
        if (containers_) {
            for (const Core::Container &c : containers_->containers()) {
                if (c.name == *row.container && c.state == u"running") {
                    containers_->stopContainer(c);
                    return;
                }
            }
        }
    }
    if (row.sessionPart)
        return;
    // Without the listener's start time the snapshot no longer knows that
    // process, and whatever holds its pid now is not ours to end.
    if (row.process && workspace_)
        ProcessControl::killTree(*workspace_, QList<ProcessControl::Target>{{row.port.pid, row.process->startTime}},
                                 false);
}

QCoro::Task<> LocalhostStore::toggleShare(quint16 port, PortRow row)
{
    QPointer<LocalhostStore> self(this);
    if (shared_.contains(port)) {
        co_await relay_->stop(port);
        if (self)
            setShared(port, std::nullopt);
        co_return;
    }
    // What is no web server, debuggers and databases are refused before
    // anyone is asked: whoever reaches them can run code or read every table.
    const std::optional<LANRelay::RelayError> refused = co_await shareRefusal(row);
    if (!self)
        co_return;
    if (refused) {
        setShareError(refused->errorDescription());
        co_return;
    }
    if (!prompt_ || !prompt_(port, row.container.value_or(row.ownerName)))
        co_return;
    const LANRelay::ShareResult result = co_await relay_->share(port, row.port.ipv6);
    if (!self)
        co_return;
    if (result.error) {
        setShareError(result.error->errorDescription());
        co_return;
    }
    owners_.insert(port, Owner{row.port.pid, row.process ? std::optional(row.process->startTime) : std::nullopt});
    setShared(port, result.listenPort);
    setLanIP(lanLookup_());
    watchShare(port); // runs until the share ends; holds the store through a QPointer
}

QCoro::Task<std::optional<LANRelay::RelayError>> LocalhostStore::shareRefusal(const PortRow &row) const
{
    ShareEligibility::Listener listener;
    listener.port = row.port.port;
    listener.health = row.health;
    listener.process = row.process;
    if (containers_ && row.container) {
        for (const Core::Container &c : containers_->containers()) {
            if (c.name == *row.container && c.isRunning()) {
                listener.container = c;
                break;
            }
        }
    }
    // Named, not a temporary inside the co_await: GCC 12 destroys captured
    // temporaries of an awaited expression twice.
    QFuture<ShareEligibility::Listener> inspected =
        QtConcurrent::run(Pools::utility(), [listener, ipv6 = row.port.ipv6, ask = ask_ ? ask_ : &askLoopback] {
            return inspect(listener, ipv6, ask);
        });
    co_return ShareEligibility::refusal(co_await inspected);
}

std::optional<QString> LocalhostStore::shareEnd(quint16 port) const
{
    if (!passes_)
        return std::nullopt;
    const Snapshot &snapshot = passes_->snapshot();
    static const ListeningPorts noPorts;
    const ListeningPorts *ports = passes_->latest().reading<ListeningPorts>();
    bool listening = false;
    bool ownerListens = false;
    const Owner owner = owners_.value(port);
    for (const Core::ListeningPort &l : (ports ? *ports : noPorts).ports) {
        if (l.port != port)
            continue;
        listening = true;
        if (l.pid != owner.pid)
            continue;
        if (!owner.startTime) {
            ownerListens = true;
            continue;
        }
        for (const Core::ProcessSample &p : snapshot.processes) {
            if (p.pid == l.pid) {
                ownerListens = p.startTime == *owner.startTime;
                break;
            }
        }
    }
    if (!listening)
        return QString(); // the server stopped: the row goes with it, no message
    if (!ownerListens)
        return QStringLiteral("Stopped sharing :") + QString::number(port) +
               QStringLiteral(": another program now listens on this port. Share again to expose it on this network.");
    return std::nullopt;
}

QCoro::Task<> LocalhostStore::watchShare(quint16 port)
{
    QPointer<LocalhostStore> self(this);
    for (;;) {
        if (sleep_) {
            co_await sleep_(watchInterval);
        } else {
            // Ends with the store, so a watch never outlives it asleep.
            QCoro::Task<bool> slept = sleepOwned(*this, watchInterval);
            if (!co_await slept)
                co_return;
        }
        if (!self || !shared_.contains(port))
            co_return;
        if (const auto end = shareEnd(port)) {
            co_await relay_->stop(port);
            if (!self)
                co_return;
            setShared(port, std::nullopt);
            if (!end->isEmpty())
                setShareError(*end);
            co_return;
        }
        const std::optional<QString> now = lanLookup_();
        const std::optional<QString> bound = co_await relay_->bindIP(port);
        if (!self || !shared_.contains(port))
            co_return;
        if (now == bound)
            continue;
        co_await relay_->stop(port);
        if (!self)
            co_return;
        setShared(port, std::nullopt);
        setLanIP(now);
        setShareError(QStringLiteral("Stopped sharing :") + QString::number(port) +
                      (now ? QStringLiteral(": the network changed. Share again to expose it on this network.")
                           : QStringLiteral(": this computer left the network.")));
        co_return;
    }
}

std::optional<QString> LocalhostStore::lanURL(const Core::ListeningPort &port) const
{
    if (port.loopbackOnly) {
        const auto it = shared_.constFind(port.port);
        if (it == shared_.cend() || !lanIP_)
            return std::nullopt;
        return QStringLiteral("http://") + *lanIP_ + u':' + QString::number(*it);
    }
    if (const auto ip = lanLookup_())
        return QStringLiteral("http://") + *ip + u':' + QString::number(port.port);
    return std::nullopt;
}
