/*
 * Keeps the results of the file-finding tools and moves the ticked ones to the Trash. A scan hands
 * its findings to `keep`, which replaces a list only when the findings carry one of its kind.
 * Ticks live in the shared section, so moving files works the same for each tool. When the section
 * announces paths as gone, `prune` shortens each store's own list. The setters signal only a real
 * change, and store the new value first so that listeners read it.
 */
#include "Ferrowick/features/clean/FileToolStores.h"

#include "Core/DuplicateGrouper.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"
#include "Platform/files/FileWalk.h"

#include <algorithm>

namespace {

// Needs only a `path` member, so it serves both file entries and leftovers. A list that is not set
// holds nothing.
template <typename List>
bool listHolds(const std::optional<List> &list, const QString &path)
{
    return list && std::any_of(list->cbegin(), list->cend(), [&](const auto &e) { return e.path == path; });
}

// An unset list stays unset instead of becoming an empty one, so the two states remain distinct.
// The original is not touched, which lets the setter compare old and new.
template <typename List>
std::optional<List> without(const std::optional<List> &list, const QSet<QString> &gone)
{
    auto kept = list;
    if (kept)
        kept->removeIf([&](const auto &e) { return gone.contains(e.path); });
    return kept;
}

} // namespace

FileToolStore::FileToolStore(Mode mode, CleanEnvironment environment, CleanSection &section, QObject *parent)
    : ScanStore(mode, std::move(environment), section, parent)
{
    // A file moved away by any tool leaves every list.
    connect(&section_, &CleanSection::gone, this, [this](const QSet<QString> &gone) { prune(gone); });
    connect(&section_, &CleanSection::selectedFilesChanged, this, &FileToolStore::selectedFilesChanged);
}

// Picks the paths here, moves them on a background pool and handles the outcome in the last
// callback.
void FileToolStore::trashSelected(const QHash<QString, quint64> &sizes)
{
    QStringList paths;
    for (const QString &p : selectedFiles()) {
        if (sizes.contains(p))
            paths << p;
    }
    // A set has no fixed order; sorting makes the order of the moves predictable.
    paths.sort();
    // Each moves only from inside the folder its list was found in, and
    // only while it is still the file the list showed.
    QHash<QString, Trash::Root> rootOf;
    // Identity of each file as listed, passed along so that the move can tell a replaced file from
    // the one shown.
    Trash::Identities listed;
    for (const QString &p : std::as_const(paths)) {
        const Listed l = listedAs(p);
        if (!l.root.path.isEmpty())
            rootOf.insert(p, l.root);
        if (l.identity)
            listed.insert(p, *l.identity);
    }
    struct Outcome {
        Trash::Result result;
        QSet<QString> gone;
    };
    // The work captures copies and not the store, so later changes to the ticks or lists do not
    // affect a move under way.
    BackgroundWork::run(
        Pools::user(), this,
        [rootOf, paths, sizes, listed, door = env_.trash()] {
            Outcome o{door.move(rootOf, paths, sizes, false, listed), {}};
            // Looks at the disk instead of the result: a file that could not be moved stays
            // listed, while one that vanished some other way is dropped too.
            for (const QString &p : paths) {
                if (!Platform::FileWalk::exists(p))
                    o.gone.insert(p);
            }
            return o;
        },
        [this](const Outcome &o) {
            section_.report(o.result);
            // This store's list is not edited here; it changes through the section's signal, like
            // the others.
            section_.announceGone(o.gone);
        });
}

FileListStore::FileListStore(Mode mode, CleanEnvironment environment, CleanSection &section, QObject *parent)
    : FileToolStore(mode, std::move(environment), section, parent)
{
}

bool FileListStore::holds(const QString &path) const { return listHolds(files_, path); }

void FileListStore::keep(const ScanFindings &found)
{
    if (found.files)
        setFiles(found.files);
}

void FileListStore::prune(const QSet<QString> &gone) { setFiles(without(files_, gone)); }

void FileListStore::setFiles(const std::optional<QList<Core::FileEntry>> &files)
{
    if (files_ == files)
        return;
    files_ = files;
    emit filesChanged();
}

OldDownloadsStore::OldDownloadsStore(CleanEnvironment environment, CleanSection &section, QObject *parent)
    : FileListStore(Mode::downloads, std::move(environment), section, parent)
{
}

// Only records the number, which `scanDays` returns. The present list stays until new findings
// arrive.
void OldDownloadsStore::setOldDownloadDays(int days)
{
    if (days_ == days)
        return;
    days_ = days;
    emit oldDownloadDaysChanged();
}

void OldDownloadsStore::keep(const ScanFindings &found)
{
    if (!found.files)
        return;
    // Before the list, so a page that follows the list reads it.
    if (folderMissing_ != found.downloadsFolderMissing) {
        folderMissing_ = found.downloadsFolderMissing;
        emit folderMissingChanged();
    }
    setFiles(found.files);
}

DuplicatesStore::DuplicatesStore(CleanEnvironment environment, CleanSection &section, QObject *parent)
    : FileToolStore(Mode::duplicates, std::move(environment), section, parent)
{
}

bool DuplicatesStore::holds(const QString &path) const
{
    // Searches every file of every set, the ones suggested for keeping included.
    return sets_ && std::any_of(sets_->cbegin(), sets_->cend(), [&](const Core::DuplicateSet &set) {
               return std::any_of(set.files.cbegin(), set.files.cend(),
                                  [&](const Core::FileEntry &f) { return f.path == path; });
           });
}

void DuplicatesStore::keep(const ScanFindings &found)
{
    if (!found.duplicates)
        return;
    setSets(found.duplicates);
    QSet<QString> preselected;
    for (const Core::DuplicateSet &set : *found.duplicates) {
        for (const Core::FileEntry &f : Core::DuplicateGrouper::suggestedRemovals(set))
            preselected.insert(f.path);
    }
    // Passed on even when empty, so a scan without suggestions does not keep the ticks of the one
    // before.
    setSelectedFiles(preselected);
}

void DuplicatesStore::prune(const QSet<QString> &gone)
{
    if (!sets_)
        return;
    QList<Core::DuplicateSet> sets;
    // Works on a copy, leaving `sets_` intact for the comparison in `setSets`.
    for (Core::DuplicateSet set : *sets_) {
        set.files.removeIf([&](const Core::FileEntry &f) { return gone.contains(f.path); });
        // One file alone is no duplicate. A set of three that loses one stays with two; if it
        // loses two, the whole set goes and the last copy is no longer offered.
        if (set.files.size() > 1)
            sets << set;
    }
    setSets(sets);
}

void DuplicatesStore::setSets(const std::optional<QList<Core::DuplicateSet>> &sets)
{
    if (sets_ == sets)
        return;
    sets_ = sets;
    emit duplicatesChanged();
}

LeftoversStore::LeftoversStore(CleanEnvironment environment, CleanSection &section, QObject *parent)
    : FileToolStore(Mode::leftovers, std::move(environment), section, parent)
{
}

bool LeftoversStore::holds(const QString &path) const { return listHolds(leftovers_, path); }

void LeftoversStore::keep(const ScanFindings &found)
{
    // Findings without leftovers come from another kind of scan or none, and leave the list as it
    // was.
    if (found.leftovers)
        setLeftovers(found.leftovers);
}

void LeftoversStore::prune(const QSet<QString> &gone) { setLeftovers(without(leftovers_, gone)); }

void LeftoversStore::setLeftovers(const std::optional<QList<Core::Leftover>> &leftovers)
{
    // Pruning paths this list never held ends here, without a signal.
    if (leftovers_ == leftovers)
        return;
    leftovers_ = leftovers;
    emit leftoversChanged();
}
