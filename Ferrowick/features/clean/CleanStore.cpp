/*
 * Runs the cleaning tools: it scans in the background, keeps each tool's findings, moves chosen
 * entries to the Trash and uninstalls applications. A scan records its list together with the
 * folders it was found in and the identity of its files; listedAs() looks these up again when
 * something is to be moved, and moveBelow() hands them to the mover. Workers get copies of what
 * they need, and their results come back to the store, which updates its fields through setters
 * that signal real changes. One stop source and one busy mark are shared by the scans, so starting
 * a scan stops the one before.
 */
#include "Ferrowick/features/clean/CleanStore.h"

#include "Core/DuplicateGrouper.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/services/BackgroundWork.h"
#include "Format/Format.h"
#include "Platform/desktop/InstalledApps.h"
#include "Platform/files/FileWalk.h"
#include "Platform/proc/ProcTable.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Indexed by int(Mode), so the names must stay in the enum's order. modeFromRawValue() compares
// against these same strings, so changing one also changes which raw values are recognised.
const char *const kModeNames[] = {"Dev Caches", "Large Files", "Duplicates",  "Old Downloads",
                                  "Leftovers",  "Startup",     "Storage Map", "Uninstaller"};

// Stores first and signals after, so a slot that reads the store back sees the new value. An equal
// value emits nothing, which also ends loops where a slot sets the same value again.
template <typename T, typename Signal>
void assign(CleanStore *store, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(store->*signal)();
}

QString trimmedOfSpaces(const QString &s)
{
    // Cuts only spaces and tabs, and only at the two ends. For two spaces, "fire", a space and a
    // tab, begin stops at 2 and end at 6, so mid(2, 4) gives "fire". A string of blanks alone
    // gives an empty one, because begin meets end.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

// What a scan found; only the field of its mode is set.
struct CleanStore::ScanResult {
    // An empty list means the scan ran and found nothing, while nullopt means this scan wasn't for
    // that tool. storeScan() relies on the difference.
    std::optional<QList<Core::FileEntry>> large;
    std::optional<QList<Core::DuplicateSet>> duplicates;
    std::optional<QList<Core::FileEntry>> downloads;
    std::optional<QList<Core::Leftover>> leftovers;
    std::optional<FileScanner::StartupScan> startup;
    // The folders the list was found in and which file each entry was, as
    // they were when found.
    QList<Trash::Root> roots;
    // Keyed by path. An entry whose identity couldn't be read has no key here, and listedAs() then
    // returns it without an identity.
    Trash::Identities identities;
};

const QList<CleanStore::Mode> &CleanStore::allModes()
{
    static const QList<Mode> all = {Mode::caches,    Mode::large,   Mode::duplicates, Mode::downloads,
                                    Mode::leftovers, Mode::startup, Mode::storage,    Mode::uninstall};
    return all;
}

QString CleanStore::rawValue(Mode m) { return QString::fromLatin1(kModeNames[int(m)]); }

std::optional<CleanStore::Mode> CleanStore::modeFromRawValue(const QString &raw)
{
    for (Mode m : allModes()) {
        if (rawValue(m) == raw)
            return m;
    }
    return std::nullopt;
}

CleanStore::Environment CleanStore::desktopEnvironment(Workspace &workspace,
                                                       std::function<FileScanner::Places()> places)
{
    Environment env;
    env.places = std::move(places);
    // This lambda and the next hold the workspace by reference, so it must outlive each store that
    // uses this environment.
    env.runningApplications = [&workspace] { return workspace.runningApplications(); };
    env.terminate = [&workspace](const RunningApplication &app, bool force) { return workspace.terminate(app, force); };
    env.hasExited = &CleanStore::processExited;
    env.sleep = [](std::chrono::milliseconds ms) -> QCoro::Task<> { co_await QCoro::sleepFor(ms); };
    env.now = [] { return Core::Date::now(); };
    return env;
}

bool CleanStore::processExited(const RunningApplication &app)
{
    // A process ID can be reused, so the start time is compared too: if the application was
    // recorded with start tick 900 and the same ID now shows 1500, another process has it and the
    // application is gone. States Z and X are a zombie and a dead process, which no longer run
    // though they still have an entry.
    const auto p = Platform::ProcTable::readProcess(app.pid);
    return !p || p->startTicks != app.startTicks || p->state == 'Z' || p->state == 'X';
}

CleanStore::CleanStore(Environment environment, QObject *parent) : QObject(parent), env_(std::move(environment))
{
    // Reads env_ and not the parameter, which has been moved from by now. The storage store is a
    // child of this one and is deleted with it.
    storage_ = new StorageStore(env_.places().home(), &Trash::allocatedSize, env_.moveToTrash, this);
}

// Setters -------------------------------------------------------------------

void CleanStore::setMode(Mode m) { assign(this, mode_, m, &CleanStore::modeChanged); }
void CleanStore::setSelectedCaches(const QSet<QString> &ids)
{
    // A location whose folder leads out of its caches, or has another folder
    // mounted on it, cannot be chosen.
    QSet<QString> selectable = ids;
    // A location with no measurement yet stays selectable, since nothing is known against it. Ids
    // are dropped silently, so the selection can end up smaller than the set passed in.
    selectable.removeIf([this](const QString &id) {
        const auto it = measurements_.constFind(id);
        return it != measurements_.cend() && (!it->pointsTo.isEmpty() || !it->mountedOn.isEmpty());
    });
    assign(this, selectedCaches_, selectable, &CleanStore::selectedCachesChanged);
}
void CleanStore::setSelectedFiles(const QSet<QString> &paths)
{
    assign(this, selectedFiles_, paths, &CleanStore::selectedFilesChanged);
}
void CleanStore::setOldDownloadDays(int days)
{
    assign(this, oldDownloadDays_, days, &CleanStore::oldDownloadDaysChanged);
}
void CleanStore::setAppQuery(const QString &query) { assign(this, appQuery_, query, &CleanStore::appQueryChanged); }
void CleanStore::setAppsBySize(bool bySize) { assign(this, appsBySize_, bySize, &CleanStore::appsBySizeChanged); }
void CleanStore::setQuitTimedOut(bool timedOut)
{
    assign(this, quitTimedOut_, timedOut, &CleanStore::quitTimedOutChanged);
}

void CleanStore::setLastResult(const std::optional<QString> &text, bool isError)
{
    // Text and error flag share one signal, so they are compared and stored together; two calls of
    // assign() would signal twice and show a new text with the old flag in between.
    if (text == lastResult_ && isError == lastResultIsError_)
        return;
    lastResult_ = text;
    lastResultIsError_ = isError;
    emit lastResultChanged();
}

void CleanStore::clearMeasurements()
{
    // The selection goes first, so no listener sees selected locations whose measurements are
    // already gone.
    setSelectedCaches({});
    setMeasurements({});
}

void CleanStore::setBusy(std::optional<Mode> busy) { assign(this, busy_, busy, &CleanStore::busyChanged); }
void CleanStore::setPlan(const std::optional<FileScanner::UninstallPlan> &plan)
{
    assign(this, plan_, plan, &CleanStore::planChanged);
}
void CleanStore::setMeasurements(const QHash<QString, CacheMeasurement> &m)
{
    assign(this, measurements_, m, &CleanStore::measurementsChanged);
}
void CleanStore::setMeasuring(const QSet<QString> &ids)
{
    assign(this, measuring_, ids, &CleanStore::measuringChanged);
}
void CleanStore::setLarge(const std::optional<QList<Core::FileEntry>> &v)
{
    assign(this, large_, v, &CleanStore::largeChanged);
}
void CleanStore::setDuplicates(const std::optional<QList<Core::DuplicateSet>> &v)
{
    assign(this, duplicates_, v, &CleanStore::duplicatesChanged);
}
void CleanStore::setDownloads(const std::optional<QList<Core::FileEntry>> &v)
{
    assign(this, downloads_, v, &CleanStore::downloadsChanged);
}
void CleanStore::setLeftovers(const std::optional<QList<Core::Leftover>> &v)
{
    assign(this, leftovers_, v, &CleanStore::leftoversChanged);
}
void CleanStore::setStartup(const std::optional<QList<Core::LaunchItem>> &v)
{
    assign(this, startup_, v, &CleanStore::startupChanged);
}
void CleanStore::setLoadedLabels(const QSet<QString> &v)
{
    assign(this, loadedLabels_, v, &CleanStore::loadedLabelsChanged);
}
void CleanStore::setApps(const std::optional<QList<FileScanner::InstalledApp>> &v)
{
    assign(this, apps_, v, &CleanStore::appsChanged);
}

// Totals and messages -------------------------------------------------------

quint64 CleanStore::totalMeasured() const
{
    quint64 total = 0;
    for (const auto &m : measurements_)
        total += m.size;
    return total;
}

quint64 CleanStore::totalSelected() const
{
    quint64 total = 0;
    for (const QString &id : selectedCaches_) {
        // A selected location that hasn't been measured adds nothing to the total.
        if (const auto it = measurements_.constFind(id); it != measurements_.cend())
            total += it->size;
    }
    return total;
}

QString CleanStore::summary(const Trash::Result &result)
{
    const QString size = byteString(result.freed);
    const QString noun = result.moved == 1 ? QStringLiteral("item") : QStringLiteral("items");
    const QString moved = QStringLiteral("Moved %1 %2 (%3) to the Trash. ").arg(result.moved).arg(noun, size);
    if (result.failures.isEmpty())
        return moved + QStringLiteral("Empty the Trash to free the space.");
    // The count covers all failures but only the first two are spelled out, to keep the banner
    // short: with 5 failures it reads "5 skipped: " and then two lines joined by a semicolon.
    return moved + QStringLiteral("%1 skipped: ").arg(result.failures.size()) +
           result.failures.mid(0, 2).join(QStringLiteral("; "));
}

Trash::Result CleanStore::moveBelow(const TrashMover &move, const QHash<QString, Trash::Root> &rootOf,
                                    const QStringList &paths, const QHash<QString, quint64> &sizes, bool strict,
                                    const Trash::Identities &listed)
{
    // Splits the paths into runs of neighbours that share a root and calls the mover once for each
    // run, adding up the results. Paths a1, a2, b1, a3 with roots A, A, B, A give three calls: a1
    // and a2, then b1, then a3. The order of the paths is kept, so callers decide what moves
    // first.
    Trash::Result result;
    for (qsizetype i = 0; i < paths.size();) {
        const auto it = rootOf.constFind(paths[i]);
        if (it == rootOf.cend()) {
            // A path with no known root is never given to the mover; it becomes a failure line and
            // the rest go on.
            result.failures << Trash::outsideLine(paths[i]);
            ++i;
            continue;
        }
        const Trash::Root root = *it;
        QStringList run;
        // The first pass always matches, because root was read for this same path, so i moves on
        // and the outer loop ends.
        for (; i < paths.size() && rootOf.value(paths[i]) == root; ++i)
            run << paths[i];
        result += move(root, run, sizes, strict, listed);
    }
    return result;
}

CleanStore::Listed CleanStore::listedAs(const QString &path) const
{
    const auto lists = [&](Mode m) {
        // Takes any optional list whose entries have a path. A list that was never scanned holds
        // nothing.
        const auto holds = [&](const auto &list) {
            return list && std::any_of(list->cbegin(), list->cend(), [&](const auto &e) { return e.path == path; });
        };
        switch (m) {
        case Mode::large: return holds(large_);
        case Mode::downloads: return holds(downloads_);
        case Mode::leftovers: return holds(leftovers_);
        case Mode::startup: return holds(startup_);
        case Mode::duplicates:
            return duplicates_ && std::any_of(duplicates_->cbegin(), duplicates_->cend(), [&](const auto &set) {
                       return std::any_of(set.files.cbegin(), set.files.cend(),
                                          [&](const Core::FileEntry &f) { return f.path == path; });
                   });
        case Mode::caches:
        case Mode::storage:
        case Mode::uninstall: return false;
        }
        return false;
    };
    // One file can be in several lists, for example as a large file and as an old download. The
    // shown tool is asked first, so the folder and identity come from the list the user is looking
    // at. Its second turn in allModes() does no harm, as it has already failed to match.
    QList<Mode> order{mode_};
    order += allModes();
    for (Mode m : order) {
        if (!lists(m))
            continue;
        const Scanned scanned = scanned_.value(int(m));
        const auto identity = scanned.identities.constFind(path);
        // Root and identity come from the scan that filled the matching list, not from a fresh
        // look at the disk. That lets the mover compare the file with what was listed.
        return {Trash::rootHolding(scanned.roots, path),
                identity == scanned.identities.cend() ? std::nullopt : std::optional(*identity)};
    }
    // An empty root path tells callers that no list has this path, and they report it as a failure
    // instead of moving it.
    return {};
}

void CleanStore::report(const Trash::Result &result) { setLastResult(summary(result), !result.failures.isEmpty()); }

FileScanner::Places CleanStore::places() const
{
    FileScanner::Places p = env_.places();
    // Adds the running applications to a copy of the places, so background work needs no access to
    // the workspace. A missing bundle ID or path becomes an empty string.
    for (const RunningApplication &app : env_.runningApplications())
        p.running << FileScanner::Places::RunningApp{app.bundleID.value_or(QString()),
                                                     app.bundlePath.value_or(QString())};
    return p;
}

// Scans ---------------------------------------------------------------------

CleanStore::ScanResult CleanStore::runScan(Mode mode, int days, const FileScanner::Places &places, Core::Date now,
                                           std::stop_token stop)
{
    ScanResult r;
    const QString home = places.home();
    // Taken before the walk: a move of what it finds must stay in these.
    switch (mode) {
    case Mode::large:
    case Mode::duplicates: r.roots << Trash::Root::at(home); break;
    case Mode::downloads: r.roots << Trash::Root::at(places.downloads); break;
    case Mode::leftovers:
        // Leftovers come from several library folders, so each becomes a root of its own and
        // listedAs() later picks the one that holds the path.
        for (const auto &folder : Platform::InstalledApps::libraryFolders(places.paths))
            r.roots << Trash::Root::at(folder.path);
        break;
    case Mode::startup:
        for (const auto &folder : places.startupFolders) {
            // Only the user's own startup folders become roots. Items of other scopes can still be
            // listed, but removeStartupItem() turns them down.
            if (folder.scope == Core::LaunchItem::Scope::user)
                r.roots << Trash::Root::at(folder.path);
        }
        break;
    case Mode::caches:
    case Mode::storage:
    case Mode::uninstall: break;
    }
    // The modes without a case body here leave the result empty, since their data doesn't come
    // from this scan. startupItems() takes no stop token, so a stopped startup scan runs to its
    // end and scan() drops what it found.
    switch (mode) {
    case Mode::large:
        r.large = FileScanner::largeFiles(home, largeFileMinimum, largeFileLimit, stop, places.walkExclusions());
        break;
    case Mode::duplicates:
        r.duplicates = FileScanner::duplicates(home, duplicateMinimum, stop, places.walkExclusions());
        break;
    case Mode::downloads: r.downloads = FileScanner::oldDownloads(days, places, now, stop); break;
    case Mode::leftovers: r.leftovers = FileScanner::leftovers(places, stop); break;
    case Mode::startup: r.startup = FileScanner::startupItems(places); break;
    case Mode::caches:
    case Mode::storage:
    case Mode::uninstall: break;
    }
    // Which file each entry is: a walk's own record, else a look right after.
    const auto recorded = [&](const Core::FileEntry &e) {
        // Both numbers are needed, since an inode is unique only within its device.
        if (e.device && e.inode)
            r.identities.insert(e.path, Platform::FileIdentity{*e.device, *e.inode});
    };
    const auto looked = [&](const QString &path) {
        if (const auto id = Platform::FileIdentity::of(path))
            r.identities.insert(path, *id);
    };
    for (const Core::FileEntry &e : r.large.value_or(QList<Core::FileEntry>()))
        recorded(e);
    for (const Core::DuplicateSet &set : r.duplicates.value_or(QList<Core::DuplicateSet>())) {
        for (const Core::FileEntry &e : set.files)
            recorded(e);
    }
    for (const Core::FileEntry &e : r.downloads.value_or(QList<Core::FileEntry>()))
        looked(e.path);
    for (const Core::Leftover &l : r.leftovers.value_or(QList<Core::Leftover>()))
        looked(l.path);
    if (r.startup) {
        for (const Core::LaunchItem &item : std::as_const(r.startup->items))
            looked(item.path);
    }
    return r;
}

void CleanStore::scan(Mode mode)
{
    // There is one stop source for all modes, so a scan for one tool also stops another tool's.
    // The stopped source can't be used again and is replaced by a new one.
    if (scanStop_)
        scanStop_->request_stop();
    scanStop_ = std::stop_source();
    setBusy(mode);
    // Paths chosen from an earlier list must not stay selected while a new list is on its way. A
    // duplicates scan fills the selection again in storeScan().
    setSelectedFiles({});
    const int days = oldDownloadDays_;
    const std::stop_token token = scanStop_->get_token();
    // Places, time and days are captured here, on the calling thread. The worker then reads no
    // field of the store, and a change to the days setting during the scan doesn't affect it.
    BackgroundWork::run(
        Pools::utility(), this,
        [mode, days, places = places(), now = env_.now(), token] { return runScan(mode, days, places, now, token); },
        [this, mode, token](const ScanResult &result) {
            // A scan cancelled or superseded (even after it finished its
            // walk) stores nothing and leaves `busy` to whoever owns it.
            if (token.stop_requested())
                return;
            // Recorded before storeScan() signals the new list, so a slot that acts on the list at
            // once finds the matching folders and identities.
            scanned_.insert(int(mode), Scanned{result.roots, result.identities});
            storeScan(result);
            finishScan(mode);
        });
}

void CleanStore::storeScan(const ScanResult &r)
{
    // Only the fields this scan filled are stored; the findings of the other tools stay as they
    // are.
    if (r.large)
        setLarge(r.large);
    if (r.downloads)
        setDownloads(r.downloads);
    if (r.leftovers)
        setLeftovers(r.leftovers);
    if (r.duplicates) {
        setDuplicates(r.duplicates);
        // Ticks the suggested removals of each set in advance. This replaces the whole selection,
        // which scan() had emptied.
        QSet<QString> preselected;
        for (const Core::DuplicateSet &set : *r.duplicates) {
            for (const Core::FileEntry &f : Core::DuplicateGrouper::suggestedRemovals(set))
                preselected.insert(f.path);
        }
        setSelectedFiles(preselected);
    }
    if (r.startup) {
        setStartup(r.startup->items);
        setLoadedLabels(r.startup->loadedLabels);
    }
}

void CleanStore::finishScan(Mode mode)
{
    // Other work may have taken the busy mark in the meantime, and then it isn't ours to clear.
    if (busy_ == mode)
        setBusy(std::nullopt);
}

void CleanStore::cancelScan()
{
    // The mark is cleared at once, without waiting for the worker to notice. Its result is dropped
    // later, because scan() tests the same token before storing.
    if (scanStop_)
        scanStop_->request_stop();
    setBusy(std::nullopt);
}

void CleanStore::trashSelected(const QHash<QString, quint64> &sizes)
{
    QStringList paths;
    // Only selected paths that the caller also gave a size for are moved; the rest stay selected
    // and untouched.
    for (const QString &p : std::as_const(selectedFiles_)) {
        if (sizes.contains(p))
            paths << p;
    }
    // A set has no fixed order. Sorting makes the moves and their failure lines come in a
    // repeatable order.
    paths.sort();
    // Each moves only from inside the folder its list was found in, and
    // only while it is still the file the list showed.
    QHash<QString, Trash::Root> rootOf;
    Trash::Identities listed;
    for (const QString &p : std::as_const(paths)) {
        const Listed l = listedAs(p);
        // A path left out of rootOf still goes to moveBelow(), which turns it into a failure line,
        // so the user hears about it.
        if (!l.root.path.isEmpty())
            rootOf.insert(p, l.root);
        if (l.identity)
            listed.insert(p, *l.identity);
    }
    struct Outcome {
        Trash::Result result;
        QSet<QString> gone;
    };
    BackgroundWork::run(
        Pools::user(), this,
        [rootOf, paths, sizes, listed, move = env_.moveToTrash] {
            Outcome o{moveBelow(move, rootOf, paths, sizes, false, listed), {}};
            // The result holds counts and messages but not which paths moved, so the disk is
            // asked. A file that something else removed meanwhile leaves the lists too.
            for (const QString &p : paths) {
                if (!Platform::FileWalk::exists(p))
                    o.gone.insert(p);
            }
            return o;
        },
        [this](const Outcome &o) {
            report(o.result);
            prune(o.gone);
        });
}

void CleanStore::prune(const QSet<QString> &gone)
{
    if (gone.isEmpty())
        return;
    auto without = [&](const auto &list) {
        // A list that was never scanned stays nullopt and doesn't turn into an empty one, which
        // would read as nothing found.
        auto kept = list;
        if (kept) {
            kept->removeIf([&](const auto &e) { return gone.contains(e.path); });
        }
        return kept;
    };
    setLarge(without(large_));
    setDownloads(without(downloads_));
    setLeftovers(without(leftovers_));
    if (duplicates_) {
        QList<Core::DuplicateSet> sets;
        for (Core::DuplicateSet set : *duplicates_) {
            set.files.removeIf([&](const Core::FileEntry &f) { return gone.contains(f.path); });
            // A single file is no longer a duplicate. A set of 3 that loses 1 stays with 2, and
            // one that loses 2 is dropped with its last file still on disk.
            if (set.files.size() > 1)
                sets << set;
        }
        setDuplicates(sets);
    }
    setSelectedFiles(selectedFiles_ - gone);
}

// Startup items -------------------------------------------------------------

namespace {

// One sentence, whatever systemctl printed.
QString startupRemovalResult(const Core::LaunchItem &item, FileScanner::StopResult stop)
{
    using Stop = FileScanner::StopResult;
    // The path decides the wording: a systemd unit is called a user service, any other item an
    // autostart entry. A unit labelled "backup" that couldn't be stopped gives "Moved the user
    // service backup to the Trash, but systemd couldn't stop it."
    const bool unit = Platform::StartupItems::isUnitPath(item.path);
    const QString kind = unit ? QStringLiteral("user service ") : QStringLiteral("autostart entry ");
    switch (stop) {
    case Stop::stopped:
        return QStringLiteral("Stopped ") + item.label + QStringLiteral(" and moved its ") +
               (unit ? QStringLiteral("unit file") : QStringLiteral("autostart entry")) +
               QStringLiteral(" to the Trash.");
    case Stop::nothingToStop:
        return QStringLiteral("Moved the ") + kind + item.label + QStringLiteral(" to the Trash.");
    case Stop::failed:
        return QStringLiteral("Moved the ") + kind + item.label +
               QStringLiteral(" to the Trash, but systemd couldn't stop it.");
    case Stop::noServiceManager:
        return QStringLiteral("Moved the ") + kind + item.label +
               QStringLiteral(" to the Trash, but couldn't stop it without systemctl.");
    }
    return {};
}

} // namespace

void CleanStore::removeStartupItem(const Core::LaunchItem &item)
{
    // Items of any other scope are ignored without a message.
    if (item.scope != Core::LaunchItem::Scope::user)
        return;
    struct Outcome {
        FileScanner::StopResult stop = FileScanner::StopResult::nothingToStop;
        Trash::Result result;
    };
    // The list entry is looked up and the places are copied before the work starts, so the worker
    // doesn't read the store.
    BackgroundWork::run(
        Pools::user(), this,
        [item, places = places(), listed = listedAs(item.path), move = env_.moveToTrash] {
            Outcome o;
            // The item is disabled while its file is still in place, and the file is moved after
            // that. The stop result is kept apart from the move's, because the move goes ahead
            // whatever it says.
            o.stop = FileScanner::disableStartupItem(item, places);
            Trash::Identities identity;
            if (listed.identity)
                identity.insert(item.path, *listed.identity);
            o.result = listed.root.path.isEmpty() ? Trash::Result{0, 0, {Trash::outsideLine(item.path)}}
                                                  : move(listed.root, {item.path}, {}, false, identity);
            return o;
        },
        [this, item](const Outcome &o) {
            const Trash::Result &r = o.result;
            if (!r.failures.isEmpty()) {
                setLastResult(QStringLiteral("Couldn't remove ") + item.label + QStringLiteral(": ") +
                                  r.failures.join(QStringLiteral("; ")),
                              true);
            } else {
                // A failed stop leaves it running or set to start: an error.
                const bool stopped =
                    o.stop == FileScanner::StopResult::stopped || o.stop == FileScanner::StopResult::nothingToStop;
                setLastResult(startupRemovalResult(item, o.stop), !stopped);
            }
            // Unless the file really moved, the item stays in the list so the user can see it and
            // try again.
            if (r.moved != 1)
                return;
            if (startup_) {
                auto kept = *startup_;
                kept.removeIf([&](const Core::LaunchItem &i) { return i.path == item.path; });
                setStartup(kept);
            }
            auto labels = loadedLabels_;
            labels.remove(item.label);
            setLoadedLabels(labels);
        });
}

// Uninstaller ---------------------------------------------------------------

QList<FileScanner::InstalledApp> CleanStore::filteredApps() const
{
    // Blanks around the query are ignored, so a query of only spaces filters nothing. An
    // application stays if its name or its bundle ID contains the text, in any letter case.
    const QString query = trimmedOfSpaces(appQuery_);
    QList<FileScanner::InstalledApp> list = apps_.value_or(QList<FileScanner::InstalledApp>());
    if (!query.isEmpty()) {
        list.removeIf([&](const FileScanner::InstalledApp &a) {
            return !a.name.contains(query, Qt::CaseInsensitive) && !a.bundleID.contains(query, Qt::CaseInsensitive);
        });
    }
    if (appsBySize_) {
        // An application not measured yet counts as 0 and sinks to the end. The sort is stable, so
        // equal sizes keep the list's order: sizes 5, none, 9, none become 9, 5, none, none. The
        // order can shift while loadApps() is still filling in sizes.
        std::stable_sort(list.begin(), list.end(),
                         [](const FileScanner::InstalledApp &a, const FileScanner::InstalledApp &b) {
                             return a.size.value_or(0) > b.size.value_or(0);
                         });
    }
    return list;
}

QCoro::Task<> CleanStore::loadApps()
{
    // The store can be deleted while the coroutine is suspended, so self is tested after each
    // co_await before a member is touched.
    QPointer<CleanStore> self(this);
    // Futures are named, never awaited as temporaries: GCC 12 destroys the
    // captures of a temporary inside a co_await expression twice.
    QFuture<QList<FileScanner::InstalledApp>> listed =
        QtConcurrent::run(Pools::user(), [places = places(), list = env_.installedApps] { return list(places); });
    const QList<FileScanner::InstalledApp> list = co_await listed;
    if (!self)
        co_return;
    // The list is shown at once without waiting for sizes, which then arrive one application at a
    // time.
    setApps(list);
    // Walks the local list, because apps_ can be replaced or shortened during an await.
    for (const FileScanner::InstalledApp &app : list) {
        QFuture<quint64> measured =
            QtConcurrent::run(Pools::user(), [path = app.path, size = env_.appSize] { return size(path); });
        const quint64 bytes = co_await measured;
        if (!self)
            co_return;
        if (!apps_)
            continue;
        auto updated = *apps_;
        for (auto &a : updated) {
            // Found by path and not by position, since an uninstall may have removed entries
            // meanwhile. If the application is gone from the list, its size is simply not stored.
            if (a.path == app.path) {
                a.size = bytes;
                break;
            }
        }
        setApps(updated);
    }
}

void CleanStore::chooseApp()
{
    if (!appChooser_)
        return;
    const QString start = env_.places().paths.dataHome + QStringLiteral("/applications");
    // No path back from the chooser means there is nothing to plan.
    if (const auto path = appChooser_(start, QStringLiteral("Choose an app to uninstall")))
        planUninstall(*path);
}

void CleanStore::planUninstall(const QString &path)
{
    setBusy(Mode::uninstall);
    BackgroundWork::run(
        QThreadPool::globalInstance(), this,
        [path, places = places()] { return FileScanner::uninstallPlan(path, places); },
        [this](const std::optional<FileScanner::UninstallPlan> &plan) {
            // A refused application gives no plan, and storing that also clears the plan shown
            // before. The timeout mark belonged to the earlier plan, so it is reset as well.
            setPlan(plan);
            setBusy(std::nullopt);
            setQuitTimedOut(false);
            if (!plan) {
                setLastResult(QStringLiteral("Ferrowick can't uninstall that app. System apps and apps without a "
                                             "bundle ID are protected."),
                              true);
            }
        });
}

void CleanStore::cancelPlan()
{
    setPlan(std::nullopt);
    setQuitTimedOut(false);
}

void CleanStore::uninstall(bool force)
{
    // A Flatpak or snap application is removed with its own tool, never moved.
    if (!plan_ || !plan_->removeCommand.isEmpty())
        return;
    // Copied before setPlan() clears plan_. With the plan gone, a second call returns at the check
    // above instead of starting another removal.
    const FileScanner::UninstallPlan p = *plan_;
    setPlan(std::nullopt);
    setQuitTimedOut(false);
    QList<RunningApplication> running;
    for (const RunningApplication &app : env_.runningApplications()) {
        // Matched by bundle ID, so several running instances are all asked to quit. One without a
        // bundle ID is never matched.
        if (app.bundleID && *app.bundleID == p.bundleID)
            running << app;
    }
    for (const RunningApplication &app : std::as_const(running))
        env_.terminate(app, force);
    setBusy(Mode::uninstall);
    waitAndRemove(p, running);
}

// Both arguments are taken by value so they live in the coroutine's frame; references to the
// caller's locals would dangle after the first suspension.
QCoro::Task<> CleanStore::waitAndRemove(FileScanner::UninstallPlan p, QList<RunningApplication> running)
{
    QPointer<CleanStore> self(this);
    auto allExited = [&] {
        return std::all_of(running.cbegin(), running.cend(),
                           [&](const RunningApplication &a) { return env_.hasExited(a); });
    };
    // Checks before each pause, so an application that has already quit costs no wait, and an
    // empty running list counts as all exited. The wait is at most quitChecks pauses of
    // quitCheckInterval each.
    for (int i = 0; i < quitChecks && !allExited(); ++i) {
        QCoro::Task<> pause = env_.sleep(quitCheckInterval);
        co_await std::move(pause);
        if (!self)
            co_return;
    }
    // Asked once more, because the application may have quit during the last pause. Nothing has
    // been moved at this point.
    if (!allExited()) {
        if (busy_ == Mode::uninstall)
            setBusy(std::nullopt);
        // A plan made for another app meanwhile stays, silently.
        if (!plan_) {
            // The plan is put back so the user can try again from the same state, for instance
            // with force.
            setPlan(p);
            setQuitTimedOut(true);
            setLastResult(p.name + QStringLiteral(" didn't quit (it may be showing a dialog or have unsaved work)."),
                          true);
        }
        co_return;
    }
    QFuture<Trash::Result> removal =
        QtConcurrent::run(QThreadPool::globalInstance(), [p, places = places(), move = env_.moveToTrash] {
            // The launch agents are dealt with before any file moves, while the files they refer
            // to are still in place.
            FileScanner::bootoutAgents(p.launchAgents, places);
            // Each path moves from inside the folder it was planned in.
            const Trash::Result first = moveBelow(move, p.roots, {p.appPath}, p.sizes, false, p.identities);
            // Leftovers are moved only once the application itself has moved. Otherwise it would
            // stay installed but lose its data.
            if (first.moved != 1)
                return first;
            const Trash::Result second = moveBelow(move, p.roots, p.residuals, p.sizes, true, p.identities);
            // The 1 is the application itself. If 2 of 3 leftovers move and one fails, the result
            // counts 3 moved and carries one failure line.
            return Trash::Result{second.moved + 1, first.freed + second.freed, first.failures + second.failures};
        });
    const Trash::Result result = co_await removal;
    if (!self)
        co_return;
    setBusy(std::nullopt);
    if (!result.failures.isEmpty()) {
        const qsizetype n = result.failures.size();
        setLastResult(QStringLiteral("Couldn't move %1 %2 to the Trash: ")
                              .arg(n)
                              .arg(n == 1 ? QStringLiteral("item") : QStringLiteral("items")) +
                          result.failures.mid(0, 3).join(QStringLiteral("; ")),
                      true);
    } else {
        const qsizetype n = p.residuals.size();
        setLastResult(
            QStringLiteral("Moved %1 and %2 leftover item%3 to the Trash (%4).")
                .arg(p.name, QString::number(n), n == 1 ? QString() : QStringLiteral("s"), byteString(result.freed)),
            false);
    }
    // Decided by the disk and not by the failures: when the application moved but a leftover
    // didn't, it must still leave the list.
    if (!Platform::FileWalk::exists(p.appPath) && apps_) {
        auto kept = *apps_;
        kept.removeIf([&](const FileScanner::InstalledApp &a) { return a.path == p.appPath; });
        setApps(kept);
    }
}
