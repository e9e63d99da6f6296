/*
 * Drives StorageStore through listing a folder, measuring its entries in the background,
 * remembering finished folders, moving entries to the trash and changing the root. Most tests hand
 * the store a measuring function that blocks in a gate, so they decide when results arrive; others
 * measure real files. Measurements run on pool threads and their results return through the event
 * loop, so a test has to keep that loop turning while it waits. Only the gate's own state is
 * shared between threads, under its mutex.
 */
#include "Ferrowick/features/clean/StorageStore.h"

#include "Ferrowick/engine/Strand.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QWaitCondition>

#include <gtest/gtest.h>

using namespace FileTrees;

namespace {

// Measurements that wait until the test lets each one finish, so the test
// decides the order in which they come back.
class Gate {
public:
    // A measurement given up by the store ends at once, as a real walk does:
    // the pool has as few as four threads, and a held one would keep the
    // next folder's measurements from starting.
    quint64 measure(const QString &path, std::stop_token stop)
    {
        // Registered before the mutex is taken: if the stop was already requested, the callback
        // runs right here and locks the mutex itself, which would deadlock the other way round. On
        // return the lock is released first, so a callback still waiting for it can finish before
        // its destructor waits for it.
        std::stop_callback wake(stop, [this] {
            // Without the lock, the wake could fall between the loop's check of the stop token and
            // its wait, and be lost.
            QMutexLocker lock(&mutex_);
            changed_.wakeAll();
        });
        QMutexLocker lock(&mutex_);
        // Recorded before the wait, so the count includes measurements still being held.
        started_ << path;
        changed_.wakeAll();
        // A wake is meant for all waiters, so each one checks again whether it was its own path
        // that was let go.
        while (!open_ && !released_.contains(path) && !stop.stop_requested())
            changed_.wait(&mutex_);
        // The size reported is the length of the path, so the result is predictable without
        // reading the disk.
        return quint64(path.size());
    }
    void release(const QString &path)
    {
        QMutexLocker lock(&mutex_);
        // The path is remembered, so a release also works for a measurement that has not started
        // yet.
        released_ << path;
        changed_.wakeAll();
    }
    // From now on every measurement returns at once.
    void open()
    {
        QMutexLocker lock(&mutex_);
        open_ = true;
        changed_.wakeAll();
    }
    qsizetype startedCount()
    {
        QMutexLocker lock(&mutex_);
        return started_.size();
    }

private:
    QMutex mutex_;
    QWaitCondition changed_;
    QStringList started_;
    QSet<QString> released_;
    bool open_ = false;
};

class StorageStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.path() + "/map";
        // Ten files and the folder "sub" give the root the 11 entries the tests count on.
        for (int i = 0; i < 10; ++i)
            file(root + QStringLiteral("/e%1").arg(i), 10, "x");
        QDir().mkpath(root + "/sub/deeper");
        file(root + "/sub/deeper/f", 10, "x");
        // The function refers to the gate, which is declared before the store and therefore
        // outlives it when the fixture is destroyed.
        store = std::make_unique<StorageStore>(
            home.path(), [this](const QString &p, std::stop_token s) { return gate.measure(p, s); });
    }
    void TearDown() override
    {
        store.reset(); // no late result may start another measurement
        // Must come before the wait on the pool, or a measurement still held in the gate would
        // block it forever.
        gate.open();
        Pools::utility()->waitForDone();
        QCoreApplication::processEvents();
    }
    bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 10000); }
    // Results come back through the event loop, so waiting keeps it turning.
    bool started(qsizetype n)
    {
        return waitUntil([&] { return gate.startedCount() >= n; });
    }

    TempHome home;
    QString root;
    Gate gate;
    std::unique_ptr<StorageStore> store;
};

} // namespace

TEST_F(StorageStoreTest, ListsAtOnceThenMeasuresFourAtATime)
{
    store->load(root);
    EXPECT_EQ(store->current(), root);
    EXPECT_TRUE(store->loading());
    ASSERT_EQ(store->items().size(), 11);
    for (const auto &i : store->items())
        EXPECT_FALSE(i.size);
    ASSERT_TRUE(started(4));
    EXPECT_EQ(store->measurementsRunning(), 4);
    EXPECT_EQ(gate.startedCount(), 4);

    // The first item has to be among the four already running, or releasing it would free no place
    // for a fifth.
    const QString first = store->items()[0].path;
    gate.release(first);
    ASSERT_TRUE(started(5));
    ASSERT_TRUE(waitUntil([&] { return store->items()[0].size.has_value(); }));
    EXPECT_EQ(store->measurementsRunning(), 4);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !store->loading(); }));
    EXPECT_EQ(gate.startedCount(), 11);
    EXPECT_TRUE(store->isCached(root));
}

TEST_F(StorageStoreTest, ARememberedFolderShowsAtOnceWithoutMeasuring)
{
    gate.open();
    store->load(root);
    ASSERT_TRUE(waitUntil([&] { return !store->loading(); }));
    const auto measured = store->items();
    // This local hides the fixture's method of the same name for the rest of the test.
    const auto started = gate.startedCount();
    store->load(root + "/sub");
    ASSERT_TRUE(waitUntil([&] { return !store->loading(); }));
    store->load(root);
    EXPECT_FALSE(store->loading());
    EXPECT_EQ(store->items(), measured);
    // Coming back to the root repeats none of its 11 measurements.
    EXPECT_EQ(gate.startedCount(), started + 1); // only "sub/deeper"
}

TEST_F(StorageStoreTest, LeavingAFolderWhileItIsMeasuredDropsItsLateResults)
{
    store->load(root);
    ASSERT_TRUE(started(4));
    store->load(root + "/sub");
    // Four measurements of the root and one of "sub/deeper" make five.
    ASSERT_TRUE(started(5));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !store->loading(); }));
    // Lets every worker finish and delivers what it posted, so a late result would already have
    // done its damage before the checks below.
    Pools::utility()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(store->current(), root + "/sub");
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items()[0].path, root + "/sub/deeper");
    EXPECT_FALSE(store->isCached(root)); // measured again on the next visit
    EXPECT_TRUE(store->isCached(root + "/sub"));
}

TEST_F(StorageStoreTest, AFolderNamedByAStringItsListenersReplaceIsStillMeasuredToTheEnd)
{
    // The map asks for the folder its clicked tile names, and rebuilds its
    // tiles (that string with them) as soon as the list changes.
    gate.open();
    QString tilePath = root + "/sub";
    // The listener overwrites the very string passed to load, so load must not read its argument
    // again after announcing the new list.
    QObject::connect(store.get(), &StorageStore::itemsChanged, [&] { tilePath = home.path() + "/gone"; });
    store->load(tilePath);
    ASSERT_TRUE(waitUntil([&] { return !store->loading(); }));
    EXPECT_EQ(store->current(), root + "/sub");
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_TRUE(store->items()[0].size.has_value());
    EXPECT_TRUE(store->isCached(root + "/sub"));
}

TEST_F(StorageStoreTest, LinksAreNotFoldersAndEmptyOrUnreadableFoldersAreNeverRemembered)
{
    QTemporaryDir elsewhere;
    link(elsewhere.path(), root + "/sub/link");
    StorageStore real(home.path(), &Trash::allocatedSize);
    real.load(root + "/sub");
    ASSERT_TRUE(waitUntil([&] { return !real.loading(); }));
    QHash<QString, StorageItem> byName;
    for (const auto &i : real.items())
        byName.insert(i.path.section(u'/', -1), i);
    EXPECT_TRUE(byName.value("deeper").isDirectory);
    EXPECT_FALSE(byName.value("link").isDirectory);
    // A link is measured as itself, without counting what it points to.
    EXPECT_EQ(byName.value("link").size, std::optional<quint64>(0));

    QDir().mkpath(root + "/empty");
    real.load(root + "/empty");
    // With nothing to measure, loading is over by the time load returns; no waiting is needed.
    EXPECT_FALSE(real.loading());
    EXPECT_TRUE(real.items().isEmpty());
    EXPECT_FALSE(real.isCached(root + "/empty"));
    real.load(root + "/missing");
    EXPECT_FALSE(real.loading());
    EXPECT_TRUE(real.items().isEmpty());
}

TEST_F(StorageStoreTest, AMovedEntryLeavesTheListAndEveryRememberedFolder)
{
    StorageStore real(home.path(), &Trash::allocatedSize);
    real.load(root);
    ASSERT_TRUE(waitUntil([&] { return !real.loading(); }));
    ASSERT_TRUE(real.isCached(root));
    const StorageItem victim = real.items().first();
    std::optional<Trash::Result> outcome;
    real.trash(victim, [&](const Trash::Result &r) { outcome = r; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->moved, 1);
    // The space reported as freed agrees with the size the map showed for the entry.
    EXPECT_EQ(outcome->freed, victim.size.value_or(0));
    EXPECT_FALSE(real.items().contains(victim));
    // The remembered list would still contain the moved entry, so the folder is forgotten and
    // measured again on the next visit.
    EXPECT_FALSE(real.isCached(root));

    // A refused move (the home itself is protected) changes no list.
    const auto before = real.items();
    outcome.reset();
    real.trash(StorageItem{home.path() + "/Documents", true, 0}, [&](const Trash::Result &r) { outcome = r; });
    // The callback runs for a refused move too, and reports it as a failure.
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->moved, 0);
    EXPECT_EQ(outcome->failures.size(), 1);
    EXPECT_EQ(real.items(), before);
}

// An entry whose name another file has taken since the folder was listed
// is not what the map showed: it stays.
TEST_F(StorageStoreTest, AnEntryReplacedSinceTheListingStays)
{
    StorageStore real(home.path(), &Trash::allocatedSize);
    real.load(root);
    ASSERT_TRUE(waitUntil([&] { return !real.loading(); }));
    const StorageItem shown = real.items().first();
    const QString thesis = home.path() + "/thesis.pdf";
    // Created while the shown entry still exists, so the two are certain to be different files and
    // cannot share an inode number.
    QFile f(thesis);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(shown.isDirectory ? QDir(shown.path).removeRecursively() : QFile::remove(shown.path));
    // The path now exists again with other contents, so a check of the path alone would let the
    // move through.
    ASSERT_TRUE(QFile::rename(thesis, shown.path));

    std::optional<Trash::Result> outcome;
    real.trash(shown, [&](const Trash::Result &r) { outcome = r; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->moved, 0);
    EXPECT_EQ(outcome->failures,
              QStringList{QFileInfo(shown.path).fileName() + ": It has been replaced since it was listed."});
    EXPECT_TRUE(QFileInfo::exists(shown.path));
}

TEST_F(StorageStoreTest, TheBreadcrumbRunsFromTheRootToTheShownFolder)
{
    EXPECT_EQ(store->crumbs(), QStringList{home.path()});
    gate.open();
    store->load(root + "/sub/deeper");
    // The crumbs are complete as soon as load returns, before anything has been measured.
    EXPECT_EQ(store->crumbs(), (QStringList{home.path(), root, root + "/sub", root + "/sub/deeper"}));
}

// The breadcrumb climbs only through folders below the root: a folder whose
// path merely begins with the root's spelling is not below it, and climbing
// from it would reach above the root.
TEST(StorageStoreCrumbs, ClimbOnlyFromBelowTheRoot)
{
    struct Row {
        const char *name;
        QString base;
        QString current;
        QStringList crumbs;
    };
    // Outside the base the only crumb is the shown folder itself. With "/" as the base, the first
    // step must be "/usr", without a doubled slash.
    TestTable::forEach<Row>(
        {
            {"the root", "/home/al", "/home/al", {"/home/al"}},
            {"below", "/home/al", "/home/al/a/b", {"/home/al", "/home/al/a", "/home/al/a/b"}},
            {"sibling sharing the spelling", "/home/al", "/home/alice", {"/home/alice"}},
            {"below that sibling", "/home/al", "/home/alice/x", {"/home/alice/x"}},
            {"above", "/home/al", "/home", {"/home"}},
            {"elsewhere", "/home/al", "/srv/x", {"/srv/x"}},
            {"the file system root", "/", "/usr/lib", {"/", "/usr", "/usr/lib"}},
            {"only the file system root", "/", "/", {"/"}},
        },
        [](const Row &r) { EXPECT_EQ(StorageStore::crumbs(r.base, r.current), r.crumbs); });
}

TEST_F(StorageStoreTest, ChoosingAFolderMakesItTheRootAndCancellingChangesNothing)
{
    gate.open();
    store->load(root);
    ASSERT_TRUE(waitUntil([&] { return !store->loading(); }));
    QString askedFrom, message;
    std::optional<QString> answer;
    // The chooser holds the answer by reference, so setting it later changes what the next call
    // returns. While it is empty, the call counts as cancelled.
    store->setFolderChooser([&](const QString &start, const QString &m) {
        askedFrom = start;
        message = m;
        return answer;
    });
    store->chooseFolder();
    // The dialog starts at the folder being shown, not at the base.
    EXPECT_EQ(askedFrom, root);
    EXPECT_EQ(message, "Choose a folder to map");
    EXPECT_EQ(store->base(), home.path());
    EXPECT_TRUE(store->isCached(root));

    answer = root + "/sub";
    store->chooseFolder();
    EXPECT_EQ(store->base(), root + "/sub");
    EXPECT_EQ(store->current(), root + "/sub");
    // Changing the root forgets the folders remembered so far.
    EXPECT_FALSE(store->isCached(root));
    EXPECT_EQ(store->crumbs(), QStringList{root + "/sub"});
}
