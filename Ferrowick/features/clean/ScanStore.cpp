/*
 * Runs one tool's disk scan on a background pool and brings the findings back to the GUI thread.
 * scan() copies its inputs and starts runScan(), which records the root folders, then the list,
 * then which file each entry is. take() stores roots and identities and passes the list to the
 * subclass through keep(). listedAs() later pairs a listed path with both, so that a move can be
 * held to what the scan saw.
 */
#include "Ferrowick/features/clean/ScanStore.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"
#include "Platform/desktop/InstalledApps.h"

ScanStore::ScanStore(Mode mode, CleanEnvironment environment, CleanSection &section, QObject *parent)
    : QObject(parent), env_(std::move(environment)), section_(section), mode_(mode)
{
}

// Static, so it reads no member of the store and can run on a worker while the store changes on
// the GUI thread.
ScanFindings ScanStore::runScan(Mode mode, int days, const FileScanner::Places &places, Core::Date now,
                                std::stop_token stop)
{
    ScanFindings r;
    const QString home = places.home();
    // Taken before the walk: a move of what it finds must stay in these.
    switch (mode) {
    case Mode::large:
    case Mode::duplicates: r.roots << Trash::Root::at(home); break;
    case Mode::downloads: r.roots << Trash::Root::at(places.downloads); break;
    case Mode::leftovers:
        for (const auto &folder : Platform::InstalledApps::libraryFolders(places.paths))
            r.roots << Trash::Root::at(folder.path);
        break;
    case Mode::startup:
        for (const auto &folder : places.startupFolders) {
            // Only user-scope folders are recorded as places a startup entry may be moved from.
            if (folder.scope == Core::LaunchItem::Scope::user)
                r.roots << Trash::Root::at(folder.path);
        }
        break;
    case Mode::caches:
    case Mode::storage:
    case Mode::uninstall: break;
    }
    switch (mode) {
    case Mode::large:
        r.files = FileScanner::largeFiles(home, largeFileMinimum, largeFileLimit, stop, places.walkExclusions());
        break;
    case Mode::duplicates:
        r.duplicates = FileScanner::duplicates(home, duplicateMinimum, stop, places.walkExclusions());
        break;
    case Mode::downloads: {
        bool listed = true;
        r.files = FileScanner::oldDownloads(days, places, now, stop, &listed);
        // `listed` tells a folder that could not be listed from one that merely holds nothing old.
        if (!listed)
            r.downloadsFolderMissing = places.downloads;
        break;
    }
    case Mode::leftovers: r.leftovers = FileScanner::leftovers(places, stop); break;
    case Mode::startup: r.startup = FileScanner::startupItems(places); break;
    case Mode::caches:
    case Mode::storage:
    case Mode::uninstall: break;
    }
    // Which file each entry is: a walk's own record, else a look right after.
    const auto recorded = [&](const Core::FileEntry &e) {
        // An entry lacking either number gets no identity, and listedAs() then returns none for
        // it.
        if (e.device && e.inode)
            r.identities.insert(e.path, Platform::FileIdentity{*e.device, *e.inode});
    };
    const auto looked = [&](const QString &path) {
        if (const auto id = Platform::FileIdentity::of(path))
            r.identities.insert(path, *id);
    };
    // The lists of tools that did not run are absent; value_or turns them into empty ones, so
    // these loops pass over them.
    for (const Core::FileEntry &e : r.files.value_or(QList<Core::FileEntry>()))
        mode == Mode::large ? recorded(e) : looked(e.path);
    for (const Core::DuplicateSet &set : r.duplicates.value_or(QList<Core::DuplicateSet>())) {
        for (const Core::FileEntry &e : set.files)
            recorded(e);
    }
    for (const Core::Leftover &l : r.leftovers.value_or(QList<Core::Leftover>()))
        looked(l.path);
    if (r.startup) {
        for (const Core::LaunchItem &item : std::as_const(r.startup->items))
            looked(item.path);
    }
    return r;
}

void ScanStore::scan()
{
    const Mode mode = mode_;
    const std::stop_token token = section_.startScan(mode);
    const int days = scanDays();
    // The places and the time are read here, as the lambda is built on the GUI thread; the worker
    // sees only copies and never touches env_.
    BackgroundWork::run(
        Pools::utility(), this,
        [mode, days, places = env_.placesNow(), now = env_.now(), token] {
            return runScan(mode, days, places, now, token);
        },
        [this, mode, token](const ScanFindings &found) {
            // A scan cancelled or superseded (even after it finished its
            // walk) stores nothing and leaves `busy` to whoever owns it.
            if (token.stop_requested())
                return;
            // The list is in place before finish() is called, so whoever reacts to the end of the
            // scan finds the new entries.
            take(found);
            section_.finish(mode);
        });
}

void ScanStore::take(const ScanFindings &found)
{
    // Roots and identities come before keep(): its signals may lead a listener straight to
    // listedAs(), which must not pair the new list with the old roots.
    roots_ = found.roots;
    identities_ = found.identities;
    keep(found);
}

ScanStore::Listed ScanStore::listedAs(const QString &path) const
{
    // An entry dropped from the subclass's list gets no root, even though roots_ and identities_
    // still remember the scan that found it.
    if (!holds(path))
        return {};
    const auto identity = identities_.constFind(path);
    return {Trash::rootHolding(roots_, path), identity == identities_.cend() ? std::nullopt : std::optional(*identity)};
}
