/*
 * Measures the offered cache locations one at a time on a worker pool, keeps the results by
 * location id, and moves the contents of chosen locations through the trash door. Ticked locations
 * are cleaned from their stored measurements, while a clean by id measures again first. Both leave
 * out locations whose owner is running, report to the section, and then forget the cleaned
 * locations' measurements. State changes go through setters that signal only when the value
 * differs.
 */
#include "Ferrowick/features/clean/CachesStore.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Called once per location to merge its measurement into the collections handed to one move. An
// item that no measured root holds still goes into the paths, but without an entry in rootOf.
void appendItems(const CacheMeasurement &m, QHash<QString, Trash::Root> &rootOf, QStringList &paths,
                 QHash<QString, quint64> &sizes, Trash::Identities &listed)
{
    listed.insert(m.itemIdentities);
    for (const QString &item : m.items) {
        if (const Trash::Root root = Trash::rootHolding(m.roots, item); !root.path.isEmpty())
            rootOf.insert(item, root);
    }
    paths += m.items;
    // The first location to list an item sets its size; a later one naming the same path leaves it
    // unchanged.
    for (auto it = m.itemSizes.cbegin(); it != m.itemSizes.cend(); ++it) {
        if (!sizes.contains(it.key()))
            sizes.insert(it.key(), it.value());
    }
}

} // namespace

CachesStore::CachesStore(CleanEnvironment environment, CleanSection &section, QObject *parent)
    : QObject(parent), env_(std::move(environment)), section_(section)
{
}

void CachesStore::setSelectedCaches(const QSet<QString> &ids)
{
    // A location whose folder leads out of its caches, or has another folder
    // mounted on it, cannot be chosen.
    QSet<QString> selectable = ids;
    // An id without a measurement passes this filter, so a location can be ticked before it has
    // been measured.
    selectable.removeIf([this](const QString &id) {
        const auto it = measurements_.constFind(id);
        return it != measurements_.cend() && (!it->pointsTo.isEmpty() || !it->mountedOn.isEmpty());
    });
    if (selectedCaches_ == selectable)
        return;
    selectedCaches_ = selectable;
    emit selectedCachesChanged();
}

void CachesStore::clearMeasurements()
{
    // Ticks go first, so whoever hears the measurements change already sees an empty selection.
    // Measurements under way are not stopped and still store their results.
    setSelectedCaches({});
    setMeasurements({});
}

void CachesStore::setMeasurements(const QHash<QString, CacheMeasurement> &m)
{
    if (measurements_ == m)
        return;
    measurements_ = m;
    emit measurementsChanged();
}

void CachesStore::setMeasuring(const QSet<QString> &ids)
{
    if (measuring_ == ids)
        return;
    measuring_ = ids;
    emit measuringChanged();
}

quint64 CachesStore::totalMeasured() const
{
    quint64 total = 0;
    for (const auto &m : measurements_)
        total += m.size;
    return total;
}

quint64 CachesStore::totalSelected() const
{
    quint64 total = 0;
    // A ticked location that has no measurement yet adds nothing to the sum.
    for (const QString &id : selectedCaches_) {
        if (const auto it = measurements_.constFind(id); it != measurements_.cend())
            total += it->size;
    }
    return total;
}

std::optional<QString> CachesStore::runningOwner(const Core::CacheLocation &location) const
{
    const QStringList owners = env_.cacheOwners(location);
    if (owners.isEmpty())
        return std::nullopt;
    const QList<RunningApplication> running = env_.runningApplications();
    // Owners are tried in their listed order, so with several running the first listed is named.
    // An application without a name is shown by its identifier.
    for (const QString &id : owners) {
        for (const RunningApplication &app : running) {
            if (app.bundleID == id)
                return app.name.isEmpty() ? id : app.name;
        }
    }
    return std::nullopt;
}

void CachesStore::measureCaches(bool onlyMissing)
{
    QList<Core::CacheLocation> targets;
    for (const Core::CacheLocation &l : CacheScan::offeredLocations()) {
        // A location already being measured is skipped even when everything is to be measured
        // again, so no two queues work on it at once.
        if (measuring_.contains(l.id) || (onlyMissing && measurements_.contains(l.id)))
            continue;
        targets << l;
    }
    if (targets.isEmpty())
        return;
    // Starts from the ids of queues still running: with a under way and b and c new, the set
    // becomes a, b, c while this queue takes only b and c.
    QSet<QString> ids = measuring_;
    for (const auto &l : std::as_const(targets))
        ids.insert(l.id);
    setMeasuring(ids);
    measureQueue(targets);
}

QCoro::Task<> CachesStore::measureQueue(QList<Core::CacheLocation> targets)
{
    QPointer<CachesStore> self(this);
    const FileScanner::Places where = env_.placesNow();
    for (const Core::CacheLocation &location : targets) {
        // Named, not a temporary inside the co_await (GCC 12 destroys such
        // captures twice).
        QFuture<CacheMeasurement> measured = QtConcurrent::run(
            Pools::utility(), [location, where, measure = env_.measureCache] { return measure(location, where); });
        const CacheMeasurement m = co_await measured;
        // The store may have been destroyed during the wait, so no member is touched before this
        // check.
        if (!self)
            co_return;
        // Copied after the wait, so changes made meanwhile are kept. The result is stored before
        // the id leaves the measuring set, so the location never appears as neither measured nor
        // in progress.
        auto updated = measurements_;
        updated.insert(location.id, m);
        setMeasurements(updated);
        auto still = measuring_;
        still.remove(location.id);
        setMeasuring(still);
    }
}

void CachesStore::cleanSelectedCaches()
{
    QList<Core::CacheLocation> targets;
    for (const Core::CacheLocation &l : CacheScan::offeredLocations()) {
        if (selectedCaches_.contains(l.id) && !runningOwner(l))
            targets << l;
    }
    QHash<QString, Trash::Root> rootOf;
    QStringList paths;
    QHash<QString, quint64> sizes;
    Trash::Identities listed;
    for (const auto &l : std::as_const(targets)) {
        if (const auto it = measurements_.constFind(l.id); it != measurements_.cend())
            appendItems(*it, rootOf, paths, sizes, listed);
    }
    // Each item moves only from inside the cache folder it was measured in,
    // and only while that folder is still the one measured, where it was.
    BackgroundWork::run(
        Pools::user(), this,
        [rootOf, paths, sizes, listed, door = env_.trash()] { return door.move(rootOf, paths, sizes, true, listed); },
        [this, targets](const Trash::Result &result) {
            section_.report(result);
            // Clears every tick, including those of locations skipped because their owner was
            // running.
            setSelectedCaches({});
            auto kept = measurements_;
            for (const auto &l : targets)
                kept.remove(l.id);
            setMeasurements(kept);
            // Dropping the entries above makes these locations count as missing, so this pass
            // measures them again.
            measureCaches(true);
        });
}

QCoro::Task<quint64> CachesStore::cleanCaches(QStringList ids)
{
    QList<Core::CacheLocation> targets;
    for (const Core::CacheLocation &l : CacheScan::offeredLocations()) {
        if (ids.contains(l.id) && !runningOwner(l))
            targets << l;
    }
    if (targets.isEmpty())
        co_return quint64(0);
    QPointer<CachesStore> self(this);
    // The places are read here on the calling thread, and the worker gets copies of all it needs,
    // so it never touches the store.
    QFuture<Trash::Result> cleaned = QtConcurrent::run(
        Pools::utility(), [targets, where = env_.placesNow(), measure = env_.measureCache, door = env_.trash()] {
            QHash<QString, Trash::Root> rootOf;
            QStringList paths;
            QHash<QString, quint64> sizes;
            Trash::Identities listed;
            for (const auto &l : targets)
                appendItems(measure(l, where), rootOf, paths, sizes, listed);
            return door.move(rootOf, paths, sizes, true, listed);
        });
    const Trash::Result result = co_await cleaned;
    // The bytes freed are still returned when the store is gone, but its measurements and section
    // are left alone.
    if (!self)
        co_return result.freed;
    auto kept = measurements_;
    for (const auto &l : targets)
        kept.remove(l.id);
    setMeasurements(kept);
    section_.report(result);
    co_return result.freed;
}
