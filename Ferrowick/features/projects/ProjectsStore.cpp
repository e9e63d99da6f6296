/*
 * Keeps the list of projects and the state of their runs on the GUI thread. Scans run on a utility
 * pool and come back tagged with a generation, so an outdated result is dropped. A run's output
 * goes from the runner's reader thread into a Feed, then by queued call to drain() or
 * handleExit(), which update the logs and run state and emit the signals. feeds_ names the current
 * Feed of each id, and events from any other Feed are ignored. Process trees are set at start and
 * later replaced by what the passes found.
 */
#include "Ferrowick/features/projects/ProjectsStore.h"

#include "Core/ProjectArtifacts.h"
#include "Core/ProjectDetector.h"
#include "Core/Text.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"
#include "Platform/files/LocalFileAccess.h"
#include "Platform/session/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <mutex>

using Core::Project;

namespace {

constexpr int scanDepth = 4;
constexpr qint64 touchedLimit = 5000;

// Both functions are called on a worker, so each makes its own file access and touches nothing of
// the store.
ProjectsStore::Detection defaultDetection()
{
    return {
        [](const QString &root) { return Core::ProjectDetector::scan(root, scanDepth, Platform::LocalFileAccess()); },
        [](const QString &cwd) {
            return Core::ProjectArtifacts::lastTouched(cwd, touchedLimit, Platform::LocalFileAccess());
        }};
}

} // namespace

// Where a run's lines and exit wait for the GUI thread. The reader thread
// adds to it and posts one drain at a time; while the GUI thread is behind,
// only the newest lines the log can hold are kept.
struct ProjectsStore::Feed {
    QString id;
    std::mutex mutex;
    ProjectsStore *store = nullptr; // null once detached: nothing more is posted
    QStringList pending;
    // Total characters in pending; drain() and detach() reset it together with the list.
    qsizetype pendingCharacters = 0;
    // Counted before trimming, so lines dropped from pending still count as received.
    quint64 received = 0;
    bool posted = false;

    void addLines(const std::shared_ptr<Feed> &self, const QStringList &lines)
    {
        std::lock_guard lock(mutex);
        if (!store)
            return;
        received += quint64(lines.size());
        for (const QString &line : lines)
            pendingCharacters += line.size();
        pending += lines;
        Core::LogBuffer::trim(pending, pendingCharacters, logCapacity, logCharacterBudget);
        if (posted)
            return;
        // Stays set until drain() clears it, so a hundred batches arriving before then cost one
        // queued call. The call holds self, which keeps the feed alive until it has run.
        posted = true;
        QMetaObject::invokeMethod(
            store, [s = store, self] { s->drain(self); }, Qt::QueuedConnection);
    }

    void exited(const std::shared_ptr<Feed> &self, qint32 status)
    {
        std::lock_guard lock(mutex);
        // Posted after the drains for earlier lines, and queued calls to one object run in order,
        // so the exit comes last.
        if (store)
            QMetaObject::invokeMethod(
                store, [s = store, self, status] { s->handleExit(self, status); }, Qt::QueuedConnection);
    }
};

ProjectsStore::ProjectsStore(Platform::UserDefaults &defaults, QObject *parent, const QString &shell,
                             ProjectRunner::Options runs)
    : ProjectProcesses(parent), defaults_(defaults), detection_(defaultDetection()),
      clock_([] { return Core::Date::now(); }), runner_(std::make_unique<ProjectRunner>(shell, std::move(runs)))
{
    roots_ = defaults_.stringListValue(rootsKey).value_or(QStringList{});
    loadCustom();
}

ProjectsStore::~ProjectsStore()
{
    // Detaching first means a reader still at work finds a null store and posts nothing more.
    // keys() returns a copy, so detach() may remove entries during the loop.
    for (const QString &id : feeds_.keys())
        detach(id);
    runner_.reset(); // ends the readers
}

void ProjectsStore::loadCustom()
{
    const QVariant stored = defaults().value(customKey);
    if (!stored.isValid())
        return;
    // The list is accepted as text or as raw bytes.
    const QByteArray data = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Turns false when any part of the stored value could not be used; the raw value is then kept
    // so that the next save can back it up.
    bool whole = doc.isArray() && (stored.typeId() == QMetaType::QByteArray || stored.typeId() == QMetaType::QString);
    // Element by element: one bad entry does not cost the others.
    for (const QJsonValue &v : doc.array()) {
        if (auto p = Project::fromJson(v))
            custom_.append(*p);
        else
            whole = false;
    }
    if (!whole)
        unreadableCustom_ = stored.typeId() == QMetaType::QByteArray || stored.typeId() == QMetaType::QString
                                ? data
                                : stored.toString().toUtf8();
}

void ProjectsStore::setRoots(const QStringList &roots)
{
    const bool changed = roots != roots_;
    roots_ = roots;
    // Written even when nothing changed; only the signal depends on a difference.
    defaults().set(rootsKey, roots_);
    if (changed)
        emit rootsChanged();
}

void ProjectsStore::setCustom(const QList<Project> &custom)
{
    if (custom == custom_)
        return;
    custom_ = custom;
    saveCustom();
    emit customChanged();
}

void ProjectsStore::saveCustom()
{
    // The unreadable original is copied to the backup key before customKey is overwritten, and
    // then let go so that later saves leave the backup alone.
    if (unreadableCustom_) {
        defaults().set(customBackupKey, *unreadableCustom_);
        unreadableCustom_.reset();
    }
    defaults().set(customKey, Project::listToJson(custom_));
}

void ProjectsStore::setSelectedID(const std::optional<QString> &id)
{
    if (id == selectedID_)
        return;
    selectedID_ = id;
    emit selectedIDChanged();
}

void ProjectsStore::setStaleOnly(bool value)
{
    if (value == staleOnly_)
        return;
    staleOnly_ = value;
    emit staleOnlyChanged();
}

std::optional<QStringList> ProjectsStore::log(const QString &id) const
{
    const auto it = logs_.constFind(id);
    // Nothing means the id has no log at all, which differs from a log that is still empty.
    if (it == logs_.cend())
        return std::nullopt;
    return it->lines();
}

QList<Project> ProjectsStore::allProjects() const
{
    QList<Project> all = scanned_ + custom_;
    // Sorted by group, then by name. The sort is stable, so where both are equal a scanned project
    // stays ahead of a custom one.
    std::stable_sort(all.begin(), all.end(), [](const Project &a, const Project &b) {
        // One group however it is spelt: composed and decomposed forms are
        // the same text.
        if (const int group = Core::Text::plainCompare(a.group, b.group); group != 0)
            return group < 0;
        return Core::Text::plainLess(a.name, b.name);
    });
    return all;
}

void ProjectsStore::addRoots(const FolderChooser &choose)
{
    const std::optional<QStringList> chosen = choose ? choose() : std::nullopt;
    if (!chosen)
        return;
    // The check looks at roots_ as it grows, so a folder chosen twice is added once.
    for (const QString &path : *chosen)
        if (!roots_.contains(path))
            setRoots(roots_ + QStringList{path});
    scan();
}

void ProjectsStore::removeRoot(const QString &path)
{
    QStringList kept = roots_;
    kept.removeAll(path);
    setRoots(kept);
    scan();
}

void ProjectsStore::scan()
{
    // Roots, custom folders and detection are copied here because the worker must not read the
    // store's members.
    const QStringList roots = roots_;
    QStringList customFolders;
    for (const Project &p : custom_)
        customFolders.append(p.cwd);
    if (!scanning_) {
        scanning_ = true;
        emit scanningChanged();
    }
    // If scan 3 starts while scan 2 is at work, the result of 2 finds 2 != 3 and is dropped.
    // scanning_ then stays true until 3 reports.
    const int generation = ++scanGeneration_;
    const Detection detection = detection_;

    // Results come back through watchers owned by the store: a store that is
    // gone by then is not called, and the work still runs to its end.
    BackgroundWork::run(
        Pools::utility(), this,
        [roots, detection] {
            QList<Project> out;
            // Overlapping roots can find the same project twice; the first root in the list wins.
            QSet<QString> ids;
            for (const QString &root : roots)
                for (const Project &p : detection.detect(root))
                    if (!ids.contains(p.id)) {
                        ids.insert(p.id);
                        out.append(p);
                    }
            return out;
        },
        [this, generation, customFolders, detection](const QList<Project> &projects) {
            if (generation != scanGeneration_)
                return;
            QSet<QString> foundIds;
            for (const Project &p : projects)
                foundIds.insert(p.id);
            // A running project that this scan did not find, say because its root was removed,
            // stays listed so that it can still be seen and stopped.
            QList<Project> next = projects;
            for (const Project &p : scanned_)
                if (running_.contains(p.id) && !foundIds.contains(p.id))
                    next.append(p);
            if (next != scanned_) {
                scanned_ = next;
                emit scannedChanged();
            }
            scanning_ = false;
            emit scanningChanged();

            // The project list is already published by now; the dates follow in a second job. Each
            // folder is looked up once, however many projects share it.
            QStringList folders;
            for (const Project &p : projects)
                if (!folders.contains(p.cwd))
                    folders.append(p.cwd);
            for (const QString &f : customFolders)
                if (!folders.contains(f))
                    folders.append(f);
            BackgroundWork::run(
                Pools::utility(), this,
                [folders, detection] {
                    QHash<QString, Core::Date> dates;
                    for (const QString &f : folders)
                        if (auto d = detection.lastTouched(f))
                            dates.insert(f, *d);
                    return dates;
                },
                [this, generation](const QHash<QString, Core::Date> &dates) {
                    // A newer scan may have started during the lookup, so the generation is
                    // checked again.
                    if (generation != scanGeneration_ || dates == lastTouched_)
                        return;
                    lastTouched_ = dates;
                    emit lastTouchedChanged();
                });
        });
}

std::optional<int> ProjectsStore::idleDays(const Project &project) const
{
    const auto it = lastTouched_.constFind(project.cwd);
    if (it == lastTouched_.cend())
        return std::nullopt;
    const double seconds = clock_().timeIntervalSince(*it);
    // Whole days, cut towards zero: 172,799 seconds give 1 and 172,800 give 2. A date half a day
    // in the future gives 0.
    return int(std::trunc(seconds / 86400.0));
}

// Runs ---------------------------------------------------------------------

QString ProjectsStore::exitLine(qint32 status)
{
    return QStringLiteral("\u2014 exited with status %1 \u2014").arg(status);
}

// Cuts a feed off from the store. The feed's lock makes this exact: a reader has either posted
// already, and drain() and handleExit() then reject the feed as no longer current, or it finds
// store null.
void ProjectsStore::detach(const QString &id)
{
    const std::shared_ptr<Feed> feed = feeds_.take(id);
    if (!feed)
        return;
    std::lock_guard lock(feed->mutex);
    feed->store = nullptr;
    feed->pending.clear();
    feed->pendingCharacters = 0;
}

void ProjectsStore::start(const Project &project)
{
    const QString id = project.id;
    // The log is emptied before the launch, so that a failure message has a buffer to go into.
    logs_.remove(id);
    logs_.insert(id, Core::LogBuffer(logCapacity, logCharacterBudget));
    emit logReset(id);
    if (exitStatus_.remove(id))
        emit exitStatusChanged();

    auto feed = std::make_shared<Feed>();
    feed->id = id;
    feed->store = this;
    // The handlers hold the feed weakly, so the reader does not keep it alive once the store has
    // dropped it. During the launch the local pointer holds it, so lines that arrive early are
    // kept.
    std::weak_ptr<Feed> weak = feed;
    const ProjectRunner::StartResult result = runner_->start(
        project,
        [weak](const QString &, const QStringList &lines) {
            if (auto f = weak.lock())
                f->addLines(f, lines);
        },
        [weak](const QString &, qint32 status) {
            if (auto f = weak.lock())
                f->exited(f, status);
        });
    using Outcome = ProjectRunner::StartResult::Outcome;
    if (result.outcome == Outcome::failed) {
        appendLog(id, QStringLiteral("Failed to start: ") + result.error);
        return;
    }
    if (result.outcome == Outcome::launched) {
        // Must come before the insert, because detach() takes whatever feed is stored under the
        // id. An alreadyRecorded result skips both steps and leaves the live run's feed in place.
        detach(id); // an earlier run's late lines and exit are not this run's
        feeds_.insert(id, feed);
    }
    if (!running_.contains(id)) {
        running_.insert(id);
        emit runningChanged();
    }
    // Exits arrive as queued events, so this run cannot have ended yet as far
    // as the store knows: the pid recorded is the live run's.
    if (const auto pid = runner_->pid(id))
        pids_.insert(id, *pid);
    else
        pids_.remove(id);
    emit pidsChanged();
    // Lists the processes right away, so the run has a tree before the next pass brings one.
    refreshPidTrees();
}

void ProjectsStore::drain(const std::shared_ptr<Feed> &feed)
{
    QStringList lines;
    quint64 received = 0;
    {
        // The lock covers just the swap, so the reader is not held up while the log is appended
        // and its listeners run. Clearing posted here lets the next batch post again.
        std::lock_guard lock(feed->mutex);
        feed->posted = false;
        lines.swap(feed->pending);
        feed->pendingCharacters = 0;
        received = std::exchange(feed->received, 0);
    }
    // A feed that was replaced or detached is emptied but not logged.
    if (feeds_.value(feed->id) != feed)
        return;
    linesReceived_ += received;
    appendLog(feed->id, lines);
}

void ProjectsStore::appendLog(const QString &id, const QStringList &lines)
{
    const auto it = logs_.find(id);
    if (it == logs_.end() || lines.isEmpty())
        return;
    it->append(lines);
    emit logAppended(id, lines);
}

void ProjectsStore::handleExit(const std::shared_ptr<Feed> &feed, qint32 status)
{
    const QString id = feed->id;
    if (feeds_.value(id) != feed)
        return;  // an earlier run's exit: this run is not affected
    drain(feed); // the lines read before the exit come before its line
    // Each signal is emitted only if the id was really present, so listeners are not woken for
    // nothing.
    if (running_.remove(id))
        emit runningChanged();
    if (pids_.remove(id))
        emit pidsChanged();
    if (pidTrees_.remove(id))
        emit pidTreesChanged();
    exitStatus_.insert(id, status);
    emit exitStatusChanged();
    appendLog(id, exitLine(status));
    // Unless stop() has already dropped the record, this frees the id; until then the runner would
    // answer a new start with alreadyRecorded.
    runner_->forget(id);
}

// Only asks for the end: running_ and pids_ keep the id until the exit arrives in handleExit().
void ProjectsStore::stop(const Project &project) { runner_->stop(project.id); }

void ProjectsStore::stopAll() { runner_->stopAll(); }

void ProjectsStore::refreshPidTrees()
{
    if (pids_.isEmpty())
        return;
    for (auto it = pids_.cbegin(); it != pids_.cend(); ++it) {
        // The recorded pid is in the set even when the runner lists nothing, as after stop() has
        // removed its record.
        QSet<qint32> tree{*it};
        for (qint32 p : runner_->processes(it.key()))
            tree.insert(p);
        pidTrees_.insert(it.key(), tree);
    }
    emit pidTreesChanged();
}

// Takes the trees found by a pass. The pass worked from a snapshot, so it may name a run that has
// ended since; ids without a pid are skipped, or the ended run's tree would come back.
void ProjectsStore::applyPidTrees(const QHash<QString, QSet<qint32>> &trees)
{
    bool changed = false;
    for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
        if (!pids_.contains(it.key()) || pidTrees_.value(it.key()) == *it)
            continue;
        pidTrees_.insert(it.key(), *it);
        changed = true;
    }
    if (changed)
        emit pidTreesChanged();
}

std::optional<quint16> ProjectsStore::effectivePort(const Project &project,
                                                    const QList<Core::ListeningPort> &ports) const
{
    // The port the run really listens on wins over the declared one: a project set to 3000 whose
    // tree listens on 3001 gives 3001. If the tree has several ports, the first in the list is
    // taken.
    const auto tree = pidTrees_.constFind(project.id);
    if (tree != pidTrees_.cend())
        for (const Core::ListeningPort &p : ports)
            if (tree->contains(p.pid))
                return p.port;
    return project.port;
}

std::optional<QString> ProjectsStore::url(const Project &project, const QList<Core::ListeningPort> &ports) const
{
    // A declared address comes first, and the ports are not looked at.
    if (project.url)
        return project.effectiveURL();
    if (const auto port = effectivePort(project, ports))
        return QStringLiteral("http://localhost:%1").arg(*port);
    return std::nullopt;
}

QString ProjectsStore::canonical(const QString &path) const
{
    const auto it = canonicalPaths_.constFind(path);
    if (it != canonicalPaths_.cend())
        return *it;
    // canonicalFilePath() is empty for a path that does not exist, so the fallback tidies the path
    // as text. The result is cached to spare the file system a repeated lookup.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString out = resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
    canonicalPaths_.insert(path, out);
    return out;
}

namespace {
bool inside(const QString &folder, const QString &base)
{
    // The added slash keeps siblings apart: /src/web-old is not inside /src/web. The root already
    // ends in one, and a second would match nothing.
    return folder == base || folder.startsWith(base == QLatin1String("/") ? base : base + u'/');
}
} // namespace

// Finds a foreign process on the port a stopped project wants. A listener working inside the
// project's folder counts as the project's own and is no clash.
std::optional<Core::ListeningPort> ProjectsStore::portClash(const Project &project,
                                                            const QList<Core::ListeningPort> &ports,
                                                            const QList<Core::ProcessSample> &processes) const
{
    if (running_.contains(project.id) || !project.port)
        return std::nullopt;
    const auto listener = std::find_if(ports.cbegin(), ports.cend(),
                                       [&](const Core::ListeningPort &p) { return p.port == *project.port; });
    if (listener == ports.cend())
        return std::nullopt;
    const auto process = std::find_if(processes.cbegin(), processes.cend(),
                                      [&](const Core::ProcessSample &s) { return s.pid == listener->pid; });
    // A listener whose process or working folder is unknown cannot be tied to the project, so it
    // is reported as a clash.
    if (process != processes.cend() && process->cwd) {
        // The kernel reports a resolved working folder: compare it with the
        // project folder as written and as resolved.
        const QString cwd = *process->cwd;
        if (inside(cwd, project.cwd) || inside(cwd, canonical(project.cwd)))
            return std::nullopt;
    }
    return *listener;
}

bool ProjectsStore::runsUnder(const QString &cwd) const
{
    if (running_.isEmpty())
        return false;
    const QString base = canonical(cwd);
    // Each folder is compared as written and as resolved, so a project reached through a symbolic
    // link still counts as being under cwd.
    for (const Project &p : allProjects())
        if (running_.contains(p.id) && (inside(p.cwd, cwd) || inside(canonical(p.cwd), base)))
            return true;
    return false;
}

// Reads typed text as a folder, relative to home rather than to the process's working folder. With
// home /home/u, both web and ~/code/../web become /home/u/web, and empty text gives home itself.
QString ProjectsStore::absoluteFolder(const QString &typed, const QString &home)
{
    QString path = typed;
    if (path == QLatin1String("~"))
        path = home;
    else if (path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    else if (!QDir::isAbsolutePath(path))
        path = home + u'/' + path;
    return QDir::cleanPath(path);
}
