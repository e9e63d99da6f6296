#include "Ferrowick/engine/Sampler.h"

#include "Core/OrphanDetector.h"
#include "Core/OwnPrograms.h"
#include "Ferrowick/engine/SamplerSources.h"
#include "Ferrowick/engine/SystemSources.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/ProjectFolders.h"
#include "Platform/desktop/AppIdentity.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <algorithm>

Sampler::Sampler(PassFeed &feed, Workspace &workspace, Platform::SystemRoots machine, QObject *parent)
    : Sampler(feed, std::make_unique<SystemSources>(workspace, std::move(machine)), &workspace, parent)
{
}

Sampler::Sampler(PassFeed &feed, std::unique_ptr<SamplerSources> sources, Workspace *workspace, QObject *parent)
    : QObject(parent), feed_(feed), workspace_(workspace), sources_(std::move(sources)), shown_(feed.shown())
{
    connect(&feed_, &PassFeed::passRequested, this, [this] { tick(true); });
    connect(&feed_, &PassFeed::shownChanged, this, [this] { shown_ = feed_.shown(); });
}

// A pass in its pause is not read: the worker is free at once.
Sampler::~Sampler() { pause_.stop(); }

void Sampler::start()
{
    if (running_)
        return;
    running_ = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Sampler::abandon);
    loop(); // runs until stopped or the sampler is gone
}

void Sampler::stop()
{
    stopRequested_ = true;
    pause_.stop();
}

void Sampler::abandon()
{
    stop();
    sources_->abandon();
    for (const auto &source : feed_.sources())
        source->abandon();
}

QCoro::Task<> Sampler::loop()
{
    QPointer<Sampler> self(this);
    std::chrono::milliseconds pause{0}; // the first pass at once
    while (self && !stopRequested_) {
        co_await pass(false, pause);
        if (!self || stopRequested_)
            break;
        pause = feed_.shown() ? std::chrono::seconds(2) : std::chrono::seconds(10);
    }
    if (self)
        running_ = false;
}

QCoro::Task<> Sampler::tick(bool force)
{
    // The loop's pass that has not begun to read yet begins now, as the one
    // asked for.
    if (force && passInProgress_ && pause_.cut()) {
        co_await qCoro(this, &Sampler::passFinished);
        co_return;
    }
    co_await pass(force, std::chrono::milliseconds(0));
}

QCoro::Task<> Sampler::pass(bool force, std::chrono::milliseconds pause)
{
    QPointer<Sampler> self(this);
    // One pass at a time: a forced pass never publishes before, or over, the
    // pass that was already running.
    while (passInProgress_) {
        co_await qCoro(this, &Sampler::passFinished);
        if (!self)
            co_return;
    }
    passInProgress_ = true;
    co_await runPass(force, pause);
    if (!self)
        co_return;
    passInProgress_ = false;
    emit passFinished(tick_);
}

QCoro::Task<> Sampler::runPass(bool force, std::chrono::milliseconds pause)
{
    QPointer<Sampler> self(this);
    Start start;
    start.tick = ++tick_;
    start.forced = force;
    start.pause = pause;
    // Taken as the pass is handed over: for the loop's passes, as the pass
    // before ends.
    for (const auto &source : feed_.sources())
        source->prepare();
    if (pause.count() > 0)
        pause_.begin();

    // The pause and the whole pass run on the worker; this thread wakes
    // once, for its end.
    auto built = strand_.call([this, start] { return build(start); });
    Finished finished = co_await built;
    if (!self || !finished.pass)
        co_return;
    // The workspace first: a store that follows a pass reads the
    // applications of that pass.
    if (workspace_ && finished.desktop)
        workspace_->apply(*finished.desktop, finished.activePid);
    // The session's parts found for this pass are the answer from the
    // moment its rows can be shown.
    sources_->publishSessionParts(finished.session);
    Pass &pass = *finished.pass;
    pass.changed.orphans = !delivered_ || pass.snapshot.orphans != feed_.snapshot().orphans;
    delivered_ = true;
    feed_.publish(std::move(pass));
}

Sampler::Finished Sampler::build(Start start)
{
    if (start.pause.count() > 0) {
        sources_->sleep(start.pause, pause_);
        if (pause_.finish())
            start.forced = true;
        if (pause_.stopped())
            return {};
    }
    start.shown = shown_;
    start.activePid = sources_->activeWindowPid();

    const quint32 uid = sources_->userID();
    SamplerSources::ProcessReading reading = sources_->readProcesses(start.activePid);
    const Core::MemoryStats memory = sources_->readMemory();

    // Ferrowick's own programs (the application, the widget host, a copy
    // started from elsewhere) are never offered to quit, by hand or by a rule.
    const Core::OwnPrograms ownPrograms{sources_->ownPID(), Platform::AppIdentity::programNames().values()};
    QSet<qint32> own;
    for (const Core::ProcessSample &p : std::as_const(reading.processes))
        if (ownPrograms.contains(p))
            own.insert(p.pid);
    QList<Core::AppGroup> groups =
        worker_.grouping.group(reading.processes, reading.apps, reading.cpuPercent, reading.energy);
    groups.removeIf([&own](const Core::AppGroup &g) {
        return std::any_of(g.pids.cbegin(), g.pids.cend(), [&own](qint32 pid) { return own.contains(pid); });
    });
    const QSet<qint32> launchd = sources_->launchdPIDs(start.tick);

    quint64 footprints = 0;
    for (const auto &p : std::as_const(reading.processes))
        footprints += p.footprint.value_or(0);

    Finished finished;
    finished.desktop = std::move(reading.desktop);
    finished.activePid = start.activePid;
    // Nor is a piece of the desktop session that its starter left behind an
    // orphan.
    finished.session = sources_->sessionParts(reading.table);
    finished.pass = std::make_shared<Pass>();
    Pass &pass = *finished.pass;
    Snapshot &snapshot = pass.snapshot;
    snapshot.tick = start.tick;
    snapshot.memory = memory;
    snapshot.groups = std::move(groups);
    snapshot.processes = std::move(reading.processes);
    snapshot.unknownFootprint = memory.used > footprints ? memory.used - footprints : 0;

    // The features' readings, each source when due.
    pass.readings = worker_.previous ? worker_.previous->readings.carriedOver() : PassReadings{};
    PassWork work(snapshot, pass.readings, start.tick, start.forced, start.shown);
    for (const auto &source : feed_.sources()) {
        const PassSource::Cadence cadence = source->cadence();
        const qint64 every = std::max(1, start.shown ? cadence.shown : cadence.hidden);
        const bool due = start.forced || !worker_.read.contains(source.get()) || (start.tick - 1) % every == 0 ||
                         source->dueAnyway();
        if (!due)
            continue;
        source->read(work);
        worker_.read.insert(source.get());
    }

    const ProjectFolders *projects = pass.reading<ProjectFolders>();
    snapshot.orphans =
        Core::OrphanDetector::detect(snapshot.processes, uid, launchd, projects ? projects->roots : QStringList{},
                                     sources_->homeDirectory(), reading.reapers);
    // Started with nohup, or left by its terminal, the application or its
    // widget host looks like an orphan itself; neither is one to quit.
    snapshot.orphans.removeIf([&own, &finished](const Core::Orphan &o) {
        return own.contains(o.process.pid) || finished.session.contains(o.process.pid);
    });
    snapshot.time = Core::Date::now();

    // What a view of each part needs to know.
    if (const Pass *before = worker_.previous.get()) {
        const Snapshot &was = before->snapshot;
        pass.changed.memory = snapshot.memory != was.memory || snapshot.unknownFootprint != was.unknownFootprint;
        pass.changed.groups = snapshot.groups != was.groups;
        pass.changed.processes = snapshot.processes != was.processes;
    }
    worker_.previous = std::make_unique<const Pass>(pass);
    return finished;
}
