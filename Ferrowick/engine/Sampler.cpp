#include "Ferrowick/engine/Sampler.h"

#include "Core/OrphanDetector.h"
#include "Core/OwnPrograms.h"
#include "Core/ProcessGrouper.h"
#include "Ferrowick/engine/SamplerSources.h"
#include "Ferrowick/engine/SystemSources.h"
#include "Ferrowick/model/AppModel.h"
#include "Platform/desktop/AppIdentity.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <algorithm>

Sampler::Sampler(Workspace &workspace, QObject *parent) : Sampler(new SystemSources(workspace), parent) {}

Sampler::Sampler(SamplerSources *sources, QObject *parent) : QObject(parent), sources_(sources)
{
    sources_->setParent(this);
    // Any change of the running applications makes the next pass list them anew.
    connect(sources_, &SamplerSources::workspaceChanged, this, [this] { apps_.reset(); });
}

Sampler::~Sampler() = default;

void Sampler::start(AppModel *model)
{
    if (running_)
        return;
    running_ = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Sampler::abandon);
    loop(QPointer<AppModel>(model)); // runs until stopped or the model is gone
}

void Sampler::abandon()
{
    stopRequested_ = true;
    sources_->abandon();
}

QCoro::Task<> Sampler::loop(QPointer<AppModel> model)
{
    QPointer<Sampler> self(this);
    while (self && model && !stopRequested_) {
        co_await tick(model, false);
        if (!self || !model || stopRequested_)
            break;
        const auto pause = model->windowVisible() ? std::chrono::seconds(2) : std::chrono::seconds(10);
        co_await sources_->sleep(pause);
    }
    if (self)
        running_ = false;
}

QCoro::Task<> Sampler::tick(AppModel *model, bool force)
{
    QPointer<Sampler> self(this);
    QPointer<AppModel> guardModel(model);
    // One pass at a time: a forced pass never publishes before, or over, the
    // pass that was already running.
    while (passInProgress_) {
        co_await qCoro(this, &Sampler::passFinished);
        if (!self)
            co_return;
    }
    if (!guardModel)
        co_return;
    passInProgress_ = true;
    co_await runPass(model, force);
    if (!self)
        co_return;
    passInProgress_ = false;
    emit passFinished(tick_);
}

QCoro::Task<> Sampler::runPass(AppModel *model, bool force)
{
    QPointer<Sampler> self(this);
    QPointer<AppModel> guardModel(model);
    const qint64 tick = ++tick_;
    const quint32 uid = sources_->userID();
    const QString home = sources_->homeDirectory();

    // Processes and memory are read side by side.
    auto processTask = sources_->sampleProcesses();
    auto memoryTask = sources_->sampleMemory();
    const SamplerSources::ProcessReading reading = co_await processTask;
    const Core::MemoryStats memory = co_await memoryTask;
    if (!self || !guardModel)
        co_return;
    // The workspace learns of applications from the process table this
    // reading has just fed it, so the list is taken after the reading: taken
    // before, the first pass would group without any application and every
    // launch would be grouped one pass late.
    if (!apps_)
        apps_ = sources_->runningApplications();
    const QList<Core::AppDescriptor> apps = *apps_;
    const std::optional<Core::VitalsSample> vitals = co_await sources_->sampleVitals();
    if (!self || !guardModel)
        co_return;

    // Ferrowick's own programs (the application, the widget host, a copy
    // started from elsewhere) are never offered to quit, by hand or by a rule.
    const Core::OwnPrograms ownPrograms{sources_->ownPID(), Platform::AppIdentity::programNames()};
    QSet<qint32> own;
    for (const Core::ProcessSample &p : reading.processes)
        if (ownPrograms.contains(p))
            own.insert(p.pid);
    QList<Core::AppGroup> groups = grouping_.group(reading.processes, apps, reading.cpuPercent, reading.energy);
    groups.removeIf([&own](const Core::AppGroup &g) {
        return std::any_of(g.pids.cbegin(), g.pids.cend(), [&own](qint32 pid) { return own.contains(pid); });
    });

    const QSet<qint32> launchd = co_await sources_->launchdPIDs(tick);
    if (!self || !guardModel)
        co_return;
    QList<Core::Orphan> orphans = Core::OrphanDetector::detect(
        reading.processes, uid, launchd, hooks_.projectRoots ? hooks_.projectRoots() : QStringList{}, home,
        sources_->reaperPIDs());
    // Started with nohup, or left by its terminal, the application or its
    // widget host looks like an orphan itself; neither is one to quit. Nor is
    // a piece of the desktop session that its starter left behind.
    const QSet<qint32> session = sources_->sessionParts();
    orphans.removeIf([&own, &session](const Core::Orphan &o) {
        return own.contains(o.process.pid) || session.contains(o.process.pid);
    });

    const qint64 every = model->windowVisible() ? 3 : 1;
    if (force || (tick - 1) % every == 0 || lastPorts_.isEmpty()) {
        QList<Core::ListeningPort> ports = co_await sources_->scanPorts(reading.processes);
        if (!self || !guardModel)
            co_return;
        lastPorts_ = ports;
        QList<quint16> distinct;
        QSet<quint16> seen;
        for (const auto &p : std::as_const(lastPorts_)) {
            if (!seen.contains(p.port)) {
                seen.insert(p.port);
                distinct << p.port;
            }
        }
        QHash<quint16, Core::PortHealth> health = co_await sources_->refreshHealth(distinct);
        if (!self || !guardModel)
            co_return;
        lastHealth_ = health;
        if (hooks_.portsRefreshed)
            hooks_.portsRefreshed();
    }

    quint64 footprints = 0;
    for (const auto &p : reading.processes)
        footprints += p.footprint.value_or(0);

    Snapshot snapshot;
    snapshot.tick = tick;
    snapshot.time = Core::Date::now();
    snapshot.memory = memory;
    snapshot.groups = groups;
    snapshot.orphans = orphans;
    snapshot.processes = reading.processes;
    snapshot.unknownFootprint = memory.used > footprints ? memory.used - footprints : 0;
    snapshot.ports = lastPorts_;
    snapshot.health = lastHealth_;

    model->publishPass(snapshot, vitals);
}
