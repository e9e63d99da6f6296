/*
 * Lists one folder and fills in each entry's size as background measurements come back. load()
 * shows a remembered list or reads a new one, queues its entries and starts the first few; their
 * results go through measured(), which stores the size and starts the next. Each load() raises a
 * generation number, which marks results still on their way from an earlier one as stale. A list
 * is remembered only once its last measurement is in. trash() moves an entry on a worker, then
 * forgets the remembered lists.
 */
#include "Ferrowick/features/clean/StorageStore.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/Paths.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

StorageStore::StorageStore(QObject *parent)
    : StorageStore(Platform::Paths::fromEnvironment().home, &Trash::allocatedSize, parent)
{
}

StorageStore::StorageStore(const QString &home, Measure measure, QObject *parent)
    : StorageStore(home, std::move(measure), &Trash::move, parent)
{
}

StorageStore::StorageStore(const QString &home, Measure measure, Move move, QObject *parent)
    : QObject(parent), base_(home), current_(home), measure_(std::move(measure)), door_(std::move(move))
{
}

void StorageStore::load(QString path)
{
    setCurrent(path);
    // Asks the old workers to stop, then makes a new source: a stopped one stays stopped, and its
    // tokens would tell the new measurements to end at once.
    stop_.request_stop();
    stop_ = std::stop_source();
    ++generation_;
    queue_.clear();
    // Old workers may still be running, but measured() drops their results before it reaches the
    // decrement, so they never lower the new count.
    running_ = 0;
    if (const auto it = cache_.constFind(path); it != cache_.cend()) {
        setItems(*it);
        setLoading(false);
        return;
    }
    listed_.insert(path, Trash::Root::at(path));
    QList<StorageItem> list;
    // A folder that cannot be listed is treated as an empty one.
    for (const auto &entry : Platform::FileWalk::list(path).value_or(QList<Platform::FileWalk::Listed>())) {
        StorageItem item;
        item.path = childPath(path, entry.name);
        item.isDirectory = entry.isDirectory && !entry.isSymbolicLink;
        if (const auto id = Platform::FileIdentity::of(item.path))
            listedFiles_.insert(item.path, *id);
        list << item;
        queue_ << item.path;
    }
    setItems(list);
    measuredFolder_ = path;
    if (list.isEmpty()) {
        setLoading(false); // nothing to measure, and an empty folder is never remembered
        return;
    }
    setLoading(true);
    // With ten entries, four start here and six wait; each result then starts one more.
    while (running_ < maxMeasurements && !queue_.isEmpty())
        startNext();
}

void StorageStore::startNext()
{
    const QString path = queue_.takeFirst();
    const quint64 generation = generation_;
    ++running_;
    BackgroundWork::run(
        Pools::utility(), this, [measure = measure_, path, stop = stop_.get_token()] { return measure(path, stop); },
        [this, generation, path](quint64 bytes) { measured(generation, path, bytes); });
}

void StorageStore::measured(quint64 generation, const QString &path, quint64 bytes)
{
    if (generation != generation_ || current_ != measuredFolder_)
        return; // a later load owns the store now
    // Counted down even if trash() has taken the entry off the list meanwhile; otherwise loading
    // would never end.
    --running_;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i].path == path) {
            // The size goes into a copy. Written straight into items_, the list would equal itself
            // in setItems() and no signal would go out.
            QList<StorageItem> updated = items_;
            updated[i].size = bytes;
            setItems(updated);
            break;
        }
    }
    // One result frees one slot, so a single start keeps the number running at the limit.
    if (!queue_.isEmpty()) {
        startNext();
        return;
    }
    // Nothing is left to start, but others are still measuring; the last one back ends the
    // loading.
    if (running_ > 0)
        return;
    setLoading(false);
    if (!items_.isEmpty())
        cache_.insert(measuredFolder_, items_);
}

void StorageStore::chooseFolder()
{
    if (!chooser_)
        return;
    const auto chosen = chooser_(current_, QStringLiteral("Choose a folder to map"));
    if (!chosen)
        return;
    if (base_ != *chosen) {
        base_ = *chosen;
        emit baseChanged();
    }
    // Cleared even when the same folder is chosen again, so that choosing it lists and measures it
    // afresh.
    cache_.clear();
    load(*chosen);
}

void StorageStore::trash(const StorageItem &item, std::function<void(const Trash::Result &)> completion)
{
    QHash<QString, quint64> sizes;
    if (item.size)
        sizes.insert(item.path, *item.size);
    const QString path = item.path;
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "/home/ann" the last slash is at 5 and the folder is "/home"; for "/etc" it is at 0,
    // where left(0) would give an empty string instead of "/".
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const Trash::Root root = listed_.value(folder, Trash::Root{folder, {}, 0, 0, Trash::Root::Kind::folder});
    BackgroundWork::run(
        QThreadPool::globalInstance(), this,
        [root, path, sizes, listed = listedFiles_.value(path), door = door_] {
            // Only while the name still holds the file the list showed.
            Trash::Identities identity;
            if (listed.inode)
                identity.insert(path, listed);
            return door.move({{path, root}}, {path}, sizes, false, identity);
        },
        [this, path, completion = std::move(completion)](const Trash::Result &result) {
            // Every remembered folder above the entry has changed size.
            cache_.clear();
            if (result.moved == 1) {
                // Filters the list shown now. If load() has switched folders since, no path
                // matches and setItems() stays silent.
                QList<StorageItem> kept;
                for (const StorageItem &i : std::as_const(items_)) {
                    if (i.path != path)
                        kept << i;
                }
                setItems(kept);
            }
            if (completion)
                completion(result);
        });
}

QStringList StorageStore::crumbs() const { return crumbs(base_, current_); }

QStringList StorageStore::crumbs(const QString &base, const QString &current)
{
    QStringList list{current};
    QString p = current;
    // Only a folder below the root climbs. A bare prefix would take
    // "/home/ann2" for a folder under "/home/ann" and climb from it to
    // "/home", above the root.
    const QString below = base.endsWith(u'/') ? base : base + u'/';
    // With base "/home/ann" and current "/home/ann/a/b", the climb prepends "/home/ann/a", then
    // "/home/ann", and stops there.
    while (p != base) {
        if (!p.startsWith(below) || p == u"/")
            break;
        const auto slash = p.lastIndexOf(u'/');
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
        list.prepend(p);
        if (p == base)
            break;
    }
    return list;
}

void StorageStore::setCurrent(const QString &path)
{
    if (path == current_)
        return;
    // Stored before the signal, so a listener that asks for current() gets the new folder.
    current_ = path;
    emit currentChanged();
}

void StorageStore::setItems(const QList<StorageItem> &items)
{
    if (items == items_)
        return;
    items_ = items;
    emit itemsChanged();
}

void StorageStore::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    emit loadingChanged();
}
