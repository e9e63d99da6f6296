/*
 * Launches each project as a child in its own containment and keeps two tables under mutex_:
 * running_, the current record per id, and readers_, the children still being read. stop() drops
 * the record at once, but the readers_ entry keeps the child alive until it has finished, so late
 * output and the exit still arrive. Signals go to the containment, first SIGTERM and then SIGKILL
 * after the grace. Spawning, waiting and signalling go through Options, with defaults filled in by
 * the constructor.
 */
#include "Ferrowick/features/projects/ProjectRunner.h"

#include "Ferrowick/services/ProcessControl.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto grace = std::chrono::milliseconds(ProcessControl::graceMilliseconds);

// On a timer of the application object, so it ends with the application; on
// a plain thread where there is none.
void afterGraceOnTimer(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // The thread is detached and owns its copy of the work, so nothing has to outlive the
        // caller.
        std::thread([work = std::move(work)] {
            std::this_thread::sleep_for(grace);
            work();
        }).detach();
        return;
    }
    // The timer needs the application thread's event loop. A caller already on that thread starts
    // it directly; one on another thread queues the start.
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] { QTimer::singleShot(grace, Qt::PreciseTimer, QCoreApplication::instance(), work); },
        QThread::currentThread() == app->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void waitOutGraceOnClock(const std::function<bool()> &ended)
{
    const auto until = std::chrono::steady_clock::now() + grace;
    // The condition is asked before the first sleep, so a run that has already ended costs no
    // wait; otherwise it is polled every 20 ms up to the deadline.
    while (!ended() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
}

// Puts a Platform::PipedChild behind the Child interface, so that a spawner passed in Options can
// supply another kind of child.
class PipedRun : public ProjectRunner::Child {
public:
    explicit PipedRun(std::unique_ptr<Platform::PipedChild> child) : child_(std::move(child)) {}
    qint32 pid() const override { return child_->pid(); }
    bool finished() const override { return child_->finished(); }

private:
    std::unique_ptr<Platform::PipedChild> child_;
};

std::unique_ptr<ProjectRunner::Child> spawnPiped(const Platform::PipedChild::Launch &launch,
                                                 Platform::PipedChild::LinesHandler onLines,
                                                 Platform::PipedChild::ExitHandler onExit, QString *error)
{
    std::unique_ptr<Platform::PipedChild> child =
        Platform::PipedChild::start(launch, std::move(onLines), std::move(onExit), error);
    if (!child)
        return nullptr;
    return std::make_unique<PipedRun>(std::move(child));
}

void signalContainment(Platform::RunContainment &run, int signal)
{
    // Any signal other than SIGKILL is carried out as terminate().
    if (signal == SIGKILL)
        run.kill();
    else
        run.terminate();
}

} // namespace

ProjectRunner::ProjectRunner(QString shell, Options options) : options_(std::move(options))
{
    if (!options_.spawn)
        options_.spawn = spawnPiped;
    if (!options_.afterGrace)
        options_.afterGrace = afterGraceOnTimer;
    if (!options_.waitOutGrace)
        options_.waitOutGrace = waitOutGraceOnClock;
    if (!options_.accountShell)
        options_.accountShell = &Platform::PipedChild::accountShell;
    if (!options_.signalRun)
        options_.signalRun = signalContainment;
    // Comes after the defaults: looking up the login shell calls accountShell, which must be set
    // by then.
    shell_ = shell.isEmpty() ? Platform::PipedChild::loginShell(options_.accountShell()) : shell;
}

ProjectRunner::~ProjectRunner()
{
    // Ends the readers (the processes themselves are left to stopAll).
    std::lock_guard lock(mutex_);
    // A current run's child is shared by both tables, so both have to let go before it is
    // released.
    running_.clear();
    readers_.clear();
}

const QHash<QString, QString> &ProjectRunner::environment()
{
    static const QHash<QString, QString> vars{{QStringLiteral("FORCE_COLOR"), QStringLiteral("0")},
                                              {QStringLiteral("NO_COLOR"), QStringLiteral("1")},
                                              {QStringLiteral("FERROWICK"), QStringLiteral("1")}};
    return vars;
}

// Call with mutex_ held. A finished child that still has a record stays alive through running_
// until stop() or forget() drops it.
void ProjectRunner::pruneFinished()
{
    readers_.removeIf([](const Reader &r) { return r.process->finished(); });
}

ProjectRunner::StartResult ProjectRunner::start(const Core::Project &project, LinesHandler onLines, ExitHandler onExit)
{
    std::lock_guard lock(mutex_);
    if (running_.contains(project.id))
        return {StartResult::Outcome::alreadyRecorded, {}};
    pruneFinished();
    const QString id = project.id;
    // Names the run in its processes' environment: unique to this process
    // and this run, and not to be guessed by a process that has not read it
    // from a run's environment.
    static std::atomic<quint64> runs{0};
    // Process 812 starting its third run might get 812-3-00000000000000ab: the random part is
    // padded to 16 hex digits.
    const QString marker = QStringLiteral("%1-%2-%3")
                               .arg(::getpid())
                               .arg(++runs)
                               .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    auto containment = std::make_shared<Platform::RunContainment>(options_.containment, marker);
    // A copy, since environment() returns one table shared by all runs and the marker belongs to
    // this one.
    QHash<QString, QString> env = environment();
    env.insert(Platform::RunContainment::markerName(), marker);
    QString error;
    // The handlers run on the child's own thread and may be called before start() returns. The
    // lock is held here, so a handler that calls back into the runner waits until the launch is
    // over.
    std::shared_ptr<Child> child = options_.spawn(
        {shell_, {QStringLiteral("-lc"), project.command}, project.cwd, env, containment},
        [id, onLines = std::move(onLines)](const QStringList &lines) { onLines(id, lines); },
        [id, onExit = std::move(onExit)](qint32 status) { onExit(id, status); }, &error);
    if (!child)
        return {StartResult::Outcome::failed, error};
    running_.insert(id, {child, containment, Core::Date::now()});
    // This second reference keeps the output being read after stop() or forget() has removed the
    // record.
    readers_.append({child, containment});
    return {StartResult::Outcome::launched, {}};
}

void ProjectRunner::stop(const QString &id)
{
    std::shared_ptr<Platform::RunContainment> containment;
    {
        std::lock_guard lock(mutex_);
        const auto it = running_.constFind(id);
        if (it == running_.cend())
            return;
        containment = it->containment;
        // The record goes before the signals are sent, so a second stop() finds nothing and the id
        // is free for a new start().
        running_.erase(it);
    }
    // Even when the shell has ended: what it left running is the run's.
    options_.signalRun(*containment, SIGTERM);
    // The containment and the signal function are captured by value, so the later SIGKILL does not
    // depend on this runner still existing.
    options_.afterGrace([containment, signalRun = options_.signalRun] { signalRun(*containment, SIGKILL); });
}

void ProjectRunner::stopAll()
{
    QList<std::shared_ptr<Platform::RunContainment>> runs;
    {
        std::lock_guard lock(mutex_);
        running_.clear();
        pruneFinished();
        // Taken from readers_ rather than running_, so a run that stop() has already dropped but
        // that is still within its grace is covered too.
        for (const Reader &r : std::as_const(readers_))
            runs.append(r.containment);
    }
    for (const auto &c : runs)
        options_.signalRun(*c, SIGTERM);
    // One grace is shared by all runs, and the wait ends early once none of them holds a process.
    // With three runs the longest wait is still one grace.
    options_.waitOutGrace(
        [&] { return std::none_of(runs.cbegin(), runs.cend(), [](const auto &c) { return c->holdsProcesses(); }); });
    for (const auto &c : runs)
        options_.signalRun(*c, SIGKILL);
}

std::optional<qint32> ProjectRunner::pid(const QString &id) const
{
    std::lock_guard lock(mutex_);
    const auto it = running_.constFind(id);
    if (it == running_.cend())
        return std::nullopt;
    return it->process->pid();
}

QList<qint32> ProjectRunner::processes(const QString &id) const
{
    std::shared_ptr<Platform::RunContainment> containment;
    {
        std::lock_guard lock(mutex_);
        const auto it = running_.constFind(id);
        if (it == running_.cend())
            return {};
        containment = it->containment;
    }
    // Listed after the lock is released, so a slow listing does not hold up other callers; the
    // shared pointer keeps the containment alive meanwhile.
    return containment->processes();
}

std::optional<Platform::RunContainment::Kind> ProjectRunner::containment(const QString &id) const
{
    std::lock_guard lock(mutex_);
    const auto it = running_.constFind(id);
    if (it == running_.cend())
        return std::nullopt;
    return it->containment->kind();
}

QHash<QString, std::shared_ptr<Platform::RunContainment>> ProjectRunner::containments() const
{
    std::lock_guard lock(mutex_);
    QHash<QString, std::shared_ptr<Platform::RunContainment>> out;
    for (auto it = running_.cbegin(); it != running_.cend(); ++it)
        out.insert(it.key(), it->containment);
    return out;
}

void ProjectRunner::forget(const QString &id)
{
    std::lock_guard lock(mutex_);
    running_.remove(id);
}
