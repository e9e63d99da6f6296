/*
 * Lists the installed apps with their sizes and removes one together with its leftovers.
 * planUninstall() works out a plan on a worker; uninstall() takes that plan, asks the app's
 * running processes to end and hands over to waitAndRemove(). That coroutine polls until they have
 * exited, then moves the app first and its residuals second; if they don't quit in time, nothing
 * is moved. The setters signal only on a change. Both coroutines can outlast the store, so they
 * test a guarded pointer after each wait before touching a member.
 */
#include "Ferrowick/features/clean/UninstallStore.h"

#include "Ferrowick/engine/OwnedSleep.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"
#include "Format/Format.h"
#include "Platform/files/FileWalk.h"
#include "Platform/proc/ProcTable.h"

#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Sets the field before it emits, so a listener that reads the store from the signal sees the new
// value.
template <typename T, typename Signal>
void assign(UninstallStore *store, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(store->*signal)();
}

QString trimmedOfSpaces(const QString &s)
{
    // Strips spaces and tabs only. For a string of nothing else, begin reaches end, the second
    // loop does not run and the result is empty.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

UninstallStore::UninstallStore(CleanEnvironment environment, CleanSection &section, QObject *parent)
    : QObject(parent), env_(std::move(environment)), section_(section)
{
}

bool UninstallStore::processExited(const RunningApplication &app)
{
    const auto p = Platform::ProcTable::readProcess(app.pid);
    // The pid alone proves nothing, since the kernel reuses numbers: another start time means the
    // old process is gone. A zombie (Z) or dead (X) process may still have an entry but no longer
    // runs. One that cannot be read counts as exited too.
    return !p || p->startTicks != app.startTicks || p->state == 'Z' || p->state == 'X';
}

void UninstallStore::setAppQuery(const QString &query)
{
    assign(this, appQuery_, query, &UninstallStore::appQueryChanged);
}
void UninstallStore::setAppsBySize(bool bySize)
{
    assign(this, appsBySize_, bySize, &UninstallStore::appsBySizeChanged);
}
void UninstallStore::setQuitTimedOut(bool timedOut)
{
    assign(this, quitTimedOut_, timedOut, &UninstallStore::quitTimedOutChanged);
}
void UninstallStore::setPlan(const std::optional<FileScanner::UninstallPlan> &plan)
{
    assign(this, plan_, plan, &UninstallStore::planChanged);
}
void UninstallStore::setApps(const std::optional<QList<FileScanner::InstalledApp>> &apps)
{
    assign(this, apps_, apps, &UninstallStore::appsChanged);
}

QList<FileScanner::InstalledApp> UninstallStore::filteredApps() const
{
    const QString query = trimmedOfSpaces(appQuery_);
    QList<FileScanner::InstalledApp> list = apps_.value_or(QList<FileScanner::InstalledApp>());
    if (!query.isEmpty()) {
        list.removeIf([&](const FileScanner::InstalledApp &a) {
            // An app stays if either its name or its ID contains the query, in any letter case.
            return !a.name.contains(query, Qt::CaseInsensitive) && !a.bundleID.contains(query, Qt::CaseInsensitive);
        });
    }
    if (appsBySize_) {
        std::stable_sort(list.begin(), list.end(),
                         [](const FileScanner::InstalledApp &a, const FileScanner::InstalledApp &b) {
                             // Apps not yet measured count as 0 and go last; the stable sort keeps
                             // equals in their listed order as sizes arrive.
                             return a.size.value_or(0) > b.size.value_or(0);
                         });
    }
    return list;
}

QCoro::Task<> UninstallStore::loadApps()
{
    // Turns null if the store is destroyed during a wait.
    QPointer<UninstallStore> self(this);
    // Futures are named, never awaited as temporaries: GCC 12 destroys the
    // captures of a temporary inside a co_await expression twice.
    QFuture<QList<FileScanner::InstalledApp>> listed = QtConcurrent::run(
        Pools::user(), [places = env_.placesNow(), list = env_.installedApps] { return list(places); });
    const QList<FileScanner::InstalledApp> list = co_await listed;
    if (!self)
        co_return;
    // The list is published before the measuring starts, so the page need not wait for it; each
    // pass below then adds one size.
    setApps(list);
    for (const FileScanner::InstalledApp &app : list) {
        QFuture<quint64> measured =
            QtConcurrent::run(Pools::user(), [path = app.path, size = env_.appSize] { return size(path); });
        const quint64 bytes = co_await measured;
        if (!self)
            co_return;
        if (!apps_)
            continue;
        // The list may have changed during the wait, so the size goes into the present one by
        // path, and an app removed meanwhile is passed over.
        auto updated = *apps_;
        for (auto &a : updated) {
            if (a.path == app.path) {
                a.size = bytes;
                break;
            }
        }
        setApps(updated);
    }
}

void UninstallStore::chooseApp()
{
    if (!chooser_)
        return;
    const QString start = env_.places().paths.dataHome + QStringLiteral("/applications");
    if (const auto path = chooser_(start, QStringLiteral("Choose an app to uninstall")))
        planUninstall(*path);
}

void UninstallStore::planUninstall(const QString &path)
{
    // Stays set until the result handler below clears it, whether or not a plan came back.
    section_.setBusy(CleanSection::Mode::uninstall);
    BackgroundWork::run(
        QThreadPool::globalInstance(), this,
        [path, places = env_.placesNow()] { return FileScanner::uninstallPlan(path, places); },
        [this](const std::optional<FileScanner::UninstallPlan> &plan) {
            // A missing plan replaces an earlier one too, so uninstall() cannot act on the app
            // chosen before.
            setPlan(plan);
            section_.setBusy(std::nullopt);
            setQuitTimedOut(false);
            if (!plan) {
                section_.setLastResult(
                    QStringLiteral("Ferrowick can't uninstall that app. System apps and apps without a "
                                   "bundle ID are protected."),
                    true);
            }
        });
}

void UninstallStore::cancelPlan()
{
    setPlan(std::nullopt);
    setQuitTimedOut(false);
}

void UninstallStore::uninstall(bool force)
{
    // A Flatpak or snap application is removed with its own tool, never moved.
    if (!plan_ || !plan_->removeCommand.isEmpty())
        return;
    // Copied out before setPlan() clears it. With no plan left, a second call returns at once
    // instead of starting another removal.
    const FileScanner::UninstallPlan p = *plan_;
    setPlan(std::nullopt);
    setQuitTimedOut(false);
    QList<RunningApplication> running;
    for (const RunningApplication &app : env_.runningApplications()) {
        // A process without a bundle ID never matches, so it is neither asked to end nor waited
        // for.
        if (app.bundleID && *app.bundleID == p.bundleID)
            running << app;
    }
    for (const RunningApplication &app : std::as_const(running))
        env_.terminate(app, force);
    section_.setBusy(CleanSection::Mode::uninstall);
    waitAndRemove(p, running);
}

// Takes both arguments by value: uninstall() returns at the first wait and its locals are gone, so
// the coroutine must own its copies.
QCoro::Task<> UninstallStore::waitAndRemove(FileScanner::UninstallPlan p, QList<RunningApplication> running)
{
    QPointer<UninstallStore> self(this);
    // Uses the store through `this`, so it may be called only while the store exists; the test
    // after each pause sees to that.
    auto allExited = [&] {
        return std::all_of(running.cbegin(), running.cend(),
                           [&](const RunningApplication &a) { return env_.hasExited(a); });
    };
    // Checks before it sleeps, so an app that was not running is removed without a wait.
    for (int i = 0; i < quitChecks && !allExited(); ++i) {
        if (env_.sleep) {
            QCoro::Task<> pause = env_.sleep(quitCheckInterval);
            co_await std::move(pause);
        } else {
            QCoro::Task<bool> pause = sleepOwned(*this, quitCheckInterval);
            co_await std::move(pause);
        }
        if (!self)
            co_return;
    }
    // Asked once more, since the app may have quit during the last pause.
    if (!allExited()) {
        section_.finish(CleanSection::Mode::uninstall);
        // A plan made for another app meanwhile stays, silently.
        if (!plan_) {
            // Puts back the plan that uninstall() took, so that it can be called again, with force
            // if wanted.
            setPlan(p);
            setQuitTimedOut(true);
            section_.setLastResult(
                p.name + QStringLiteral(" didn't quit (it may be showing a dialog or have unsaved work)."), true);
        }
        co_return;
    }
    QFuture<Trash::Result> removal =
        QtConcurrent::run(QThreadPool::globalInstance(), [p, places = env_.placesNow(), door = env_.trash()] {
            // Done before the moves, while the files of the launch agents are still in place.
            FileScanner::bootoutAgents(p.launchAgents, places);
            // Each path moves from inside the folder it was planned in.
            const Trash::Result first = door.move(p.roots, {p.appPath}, p.sizes, false, p.identities);
            // Unless the app itself moved, its leftovers stay, so an app that is still installed
            // keeps its data.
            if (first.moved != 1)
                return first;
            const Trash::Result second = door.move(p.roots, p.residuals, p.sizes, true, p.identities);
            // The 1 stands for the app: with three residuals moved, the total is 4.
            return Trash::Result{second.moved + 1, first.freed + second.freed, first.failures + second.failures};
        });
    const Trash::Result result = co_await removal;
    if (!self)
        co_return;
    section_.setBusy(std::nullopt);
    // A single failure makes the outcome an error even if the app itself moved; at most three are
    // named.
    if (!result.failures.isEmpty()) {
        const qsizetype n = result.failures.size();
        section_.setLastResult(QStringLiteral("Couldn't move %1 %2 to the Trash: ")
                                       .arg(n)
                                       .arg(n == 1 ? QStringLiteral("item") : QStringLiteral("items")) +
                                   result.failures.mid(0, 3).join(QStringLiteral("; ")),
                               true);
    } else {
        // Without failures, the planned residuals are told as moved: 1 gives "1 leftover item", 0
        // gives "0 leftover items".
        const qsizetype n = p.residuals.size();
        section_.setLastResult(
            QStringLiteral("Moved %1 and %2 leftover item%3 to the Trash (%4).")
                .arg(p.name, QString::number(n), n == 1 ? QString() : QStringLiteral("s"), byteString(result.freed)),
            false);
    }
    // The disk decides, not the move count: the app leaves the list once nothing exists at its
    // path, and one that could not be moved stays.
    if (!Platform::FileWalk::exists(p.appPath) && apps_) {
        auto kept = *apps_;
        kept.removeIf([&](const FileScanner::InstalledApp &a) { return a.path == p.appPath; });
        setApps(kept);
    }
}
