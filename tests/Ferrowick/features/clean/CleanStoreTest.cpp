#include "Ferrowick/features/clean/CleanStore.h"

#include "CleanStoreFixture.h"
#include "FakeTrash.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace FileTrees;
using Mode = CleanStore::Mode;

namespace {

QByteArray pattern(qint64 size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(seed + i * 13 + (i >> 10));
    return b;
}

} // namespace

TEST(CleanStoreModes, RawValuesAreTheTitlesAndNothingElseMakesAMode)
{
    EXPECT_EQ(CleanStore::modeFromRawValue("Dev Caches"), Mode::caches);
    EXPECT_EQ(CleanStore::modeFromRawValue("Uninstaller"), Mode::uninstall);
    EXPECT_EQ(CleanStore::modeFromRawValue("dev caches"), std::nullopt);
    EXPECT_EQ(CleanStore::modeFromRawValue("Caches"), std::nullopt);
    QStringList titles;
    for (Mode m : CleanStore::allModes())
        titles << CleanStore::rawValue(m);
    EXPECT_EQ(titles, (QStringList{"Dev Caches", "Large Files", "Duplicates", "Old Downloads", "Leftovers", "Startup",
                                   "Storage Map", "Uninstaller"}));
}

TEST(CleanStoreMessages, TheTrashSummaryCountsItemsAndNamesTwoFailuresAtMost)
{
    struct Row {
        const char *name;
        Trash::Result result;
        QString text;
    };
    TestTable::forEach<Row>(
        {
            {"one", {1, 1024, {}}, "Moved 1 item (1 KB) to the Trash. Empty the Trash to free the space."},
            {"none", {0, 0, {}}, "Moved 0 items (0 KB) to the Trash. Empty the Trash to free the space."},
            {"two", {2, 2048, {}}, "Moved 2 items (2 KB) to the Trash. Empty the Trash to free the space."},
            {"five failures",
             {1, 1024, {"a: x", "b: y", "c: z", "d: w", "e: v"}},
             "Moved 1 item (1 KB) to the Trash. 5 skipped: a: x; b: y"},
        },
        [](const Row &r) { EXPECT_EQ(CleanStore::summary(r.result), r.text); });
}

class CleanStoreTest : public CleanStoreFixture {};

TEST_F(CleanStoreTest, ANewStoreHasNothingYet)
{
    EXPECT_EQ(store->mode(), Mode::caches);
    EXPECT_FALSE(store->large() || store->duplicates() || store->downloads() || store->leftovers() ||
                 store->startup() || store->apps() || store->plan() || store->busy() || store->lastResult());
    EXPECT_TRUE(store->measurements().isEmpty() && store->measuring().isEmpty() && store->selectedFiles().isEmpty());
    EXPECT_EQ(store->oldDownloadDays(), 90);
    EXPECT_FALSE(store->appsBySize());
    EXPECT_EQ(store->totalMeasured(), 0u);
    EXPECT_EQ(store->totalSelected(), 0u);
    EXPECT_EQ(store->storage().base(), h.path());
}

TEST_F(CleanStoreTest, ALargeFileScanStoresTheLargestAndFreesTheTool)
{
    file(h.path() + "/media/movie.mkv", 200 * 1048576);
    file(h.path() + "/media/clip.mkv", 100 * 1048576);
    file(h.path() + "/media/small.mkv", 100 * 1048576 - 1);
    store->scan(Mode::large);
    EXPECT_EQ(store->busy(), Mode::large);
    ASSERT_TRUE(waitUntil([&] { return store->large().has_value(); }));
    EXPECT_EQ(store->busy(), std::nullopt);
    ASSERT_EQ(store->large()->size(), 2);
    EXPECT_EQ(store->large()->at(0).path, h.path() + "/media/movie.mkv");
}

TEST_F(CleanStoreTest, ASupersededScanStoresNothing)
{
    file(h.path() + "/big.iso", 200 * 1048576);
    store->scan(Mode::large);
    store->scan(Mode::duplicates);
    EXPECT_EQ(store->busy(), Mode::duplicates);
    ASSERT_TRUE(waitUntil([&] { return store->duplicates().has_value(); }));
    drain();
    EXPECT_FALSE(store->large());
    EXPECT_EQ(store->busy(), std::nullopt);
}

TEST_F(CleanStoreTest, ACancelledScanFreesTheToolAtOnceAndKeepsTheOldList)
{
    file(h.path() + "/big.iso", 200 * 1048576);
    store->scan(Mode::large);
    store->cancelScan();
    EXPECT_EQ(store->busy(), std::nullopt);
    drain();
    EXPECT_FALSE(store->large());
    EXPECT_FALSE(store->scanRunning());
}

TEST_F(CleanStoreTest, ToolsWithoutAScanOnlyClearTheSelection)
{
    for (Mode m : {Mode::caches, Mode::storage, Mode::uninstall}) {
        store->setSelectedFiles({"/x"});
        store->scan(m);
        EXPECT_TRUE(store->selectedFiles().isEmpty());
        EXPECT_EQ(store->busy(), m);
        ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    }
}

TEST_F(CleanStoreTest, DuplicatesComeWithEveryCopyButTheOldestTicked)
{
    for (char set : {'a', 'b'}) {
        const QByteArray data = pattern(2 * 1048576, set);
        for (int i = 1; i <= 3; ++i) {
            const QString path = h.path() + QStringLiteral("/%1/%2").arg(QChar(set)).arg(i);
            bytes(path, data);
            modified(path, 1000000000 + i * 100);
        }
    }
    store->scan(Mode::duplicates);
    ASSERT_TRUE(waitUntil([&] { return store->duplicates().has_value(); }));
    EXPECT_EQ(store->duplicates()->size(), 2);
    EXPECT_EQ(store->selectedFiles(),
              (QSet<QString>{h.path() + "/a/2", h.path() + "/a/3", h.path() + "/b/2", h.path() + "/b/3"}));
}

TEST_F(CleanStoreTest, MovingSelectedFilesPrunesTheListsAndKeepsWhatFailed)
{
    for (char set : {'a', 'b'}) {
        const QByteArray data = pattern(2 * 1048576, set);
        for (int i = 1; i <= 3; ++i) {
            const QString path = h.path() + QStringLiteral("/%1/%2").arg(QChar(set)).arg(i);
            bytes(path, data);
            modified(path, 1000000000 + i * 100);
        }
    }
    QDir().mkpath(h.path() + "/Documents");
    store->scan(Mode::duplicates);
    ASSERT_TRUE(waitUntil([&] { return store->duplicates().has_value(); }));
    const QString documents = h.path() + "/Documents";
    QSet<QString> selection = store->selectedFiles();
    selection.remove(h.path() + "/b/3");
    selection.insert(documents);
    selection.insert(h.path() + "/unlisted");
    store->setSelectedFiles(selection);

    QHash<QString, quint64> sizes;
    for (const auto &set : *store->duplicates()) {
        for (const auto &f : set.files)
            sizes.insert(f.path, f.size);
    }
    sizes.insert(documents, 0); // refused: a protected folder
    store->trashSelected(sizes);
    ASSERT_TRUE(waitUntil([&] { return store->lastResult().has_value(); }));
    drain();
    EXPECT_TRUE(store->lastResultIsError());
    // A path of no list has no folder it may move from.
    EXPECT_EQ(*store->lastResult(), "Moved 3 items (6 MB) to the Trash. 1 skipped: " + Trash::outsideLine(documents));
    ASSERT_EQ(store->duplicates()->size(), 1); // set a kept one file; b keeps two
    EXPECT_EQ(store->duplicates()->at(0).files.size(), 2);
    EXPECT_EQ(store->selectedFiles(), (QSet<QString>{documents, h.path() + "/unlisted"}));
    EXPECT_TRUE(exists(documents));
    EXPECT_FALSE(exists(h.path() + "/a/2"));
}

// The Trash answers each path on its own: what moved leaves the lists, what
// failed stays ticked with its reason on the banner, and only what moved is
// counted as freed.
TEST_F(CleanStoreTest, APartlyFailedMoveKeepsTheFailuresAndCountsOnlyWhatMoved)
{
    FakeTrash trash(h.path() + "/.held");
    auto env = environment();
    env.moveToTrash = trash.mover();
    store = std::make_unique<CleanStore>(env);
    const QString d = h.places.downloads;
    for (const char *name : {"a.zip", "b.iso", "c.dmg", "d.tar", "kept.txt"})
        file(d + "/" + name, 10, "x");
    now = now.addingTimeInterval(10);
    store->setOldDownloadDays(0);
    store->scan(Mode::downloads);
    ASSERT_TRUE(waitUntil([&] { return store->downloads().has_value(); }));
    ASSERT_EQ(store->downloads()->size(), 5);

    trash.fail(d + "/b.iso", "Permission denied");
    trash.refuse(d + "/c.dmg");
    store->setSelectedFiles({d + "/a.zip", d + "/b.iso", d + "/c.dmg", d + "/d.tar"});
    const QHash<QString, quint64> sizes{{d + "/a.zip", 3072},
                                        {d + "/b.iso", 700 * 1048576},
                                        {d + "/c.dmg", 300 * 1048576},
                                        {d + "/d.tar", 2048},
                                        {d + "/kept.txt", 10}};
    store->trashSelected(sizes);
    ASSERT_TRUE(waitUntil([&] { return store->lastResult().has_value(); }));
    drain();

    EXPECT_EQ(trash.calls(),
              (QList<FakeTrash::Call>{{{d + "/a.zip", d + "/b.iso", d + "/c.dmg", d + "/d.tar"}, false, d}}));
    EXPECT_TRUE(store->lastResultIsError());
    EXPECT_EQ(*store->lastResult(), "Moved 2 items (5 KB) to the Trash. 2 skipped: b.iso: Permission denied; " + d +
                                        "/c.dmg: refused (protected path)");
    QStringList listed;
    for (const auto &e : *store->downloads())
        listed << e.path;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{d + "/b.iso", d + "/c.dmg", d + "/kept.txt"}));
    EXPECT_EQ(store->selectedFiles(), (QSet<QString>{d + "/b.iso", d + "/c.dmg"}));
}

// A download another file has replaced since the scan is not what the list
// showed: it stays, and the banner says why.
TEST_F(CleanStoreTest, ADownloadReplacedSinceTheScanStays)
{
    const QString d = h.places.downloads;
    file(d + "/old.zip", 10, "z");
    file(h.path() + "/work/thesis.pdf", 10, "t");
    now = now.addingTimeInterval(10);
    store->setOldDownloadDays(0);
    store->scan(Mode::downloads);
    ASSERT_TRUE(waitUntil([&] { return store->downloads().has_value(); }));
    ASSERT_EQ(store->downloads()->size(), 1);
    ASSERT_TRUE(QFile::remove(d + "/old.zip"));
    ASSERT_TRUE(QFile::rename(h.path() + "/work/thesis.pdf", d + "/old.zip"));

    store->setSelectedFiles({d + "/old.zip"});
    store->trashSelected({{d + "/old.zip", 10}});
    ASSERT_TRUE(waitUntil([&] { return store->lastResult().has_value(); }));
    EXPECT_EQ(*store->lastResult(),
              "Moved 0 items (0 KB) to the Trash. 1 skipped: old.zip: It has been replaced since it was listed.");
    EXPECT_TRUE(exists(d + "/old.zip"));
}

// The storage map inside the clean store moves through the same Trash.
TEST_F(CleanStoreTest, TheStorageMapMovesThroughTheStoresTrash)
{
    FakeTrash trash(h.path() + "/.held");
    auto env = environment();
    env.moveToTrash = trash.mover();
    store = std::make_unique<CleanStore>(env);
    const QString tile = h.path() + "/big.img";
    file(tile, 10, "x");
    trash.fail(tile, "Read-only file system");
    std::optional<Trash::Result> outcome;
    store->storage().trash(StorageItem{tile, false, 4096}, [&](const Trash::Result &r) { outcome = r; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(trash.calls(), (QList<FakeTrash::Call>{{{tile}, false, h.path()}}));
    EXPECT_EQ(*outcome, (Trash::Result{0, 0, {"big.img: Read-only file system"}}));
    EXPECT_TRUE(exists(tile));
}

TEST_F(CleanStoreTest, TheDownloadsScanUsesTheDaysSetWhenItStarted)
{
    QDir().mkpath(h.places.downloads);
    file(h.places.downloads + "/fresh.zip", 10);
    store->scan(Mode::downloads);
    store->setOldDownloadDays(0);
    ASSERT_TRUE(waitUntil([&] { return store->downloads().has_value(); }));
    EXPECT_TRUE(store->downloads()->isEmpty()); // 90 days: nothing is old
    now = now.addingTimeInterval(10);
    store->scan(Mode::downloads);
    ASSERT_TRUE(waitUntil([&] { return !store->busy() && !store->downloads()->isEmpty(); }));
    EXPECT_EQ(store->downloads()->size(), 1);
}

TEST_F(CleanStoreTest, LeftoversAndStartupScansStoreTheirResults)
{
    file(h.places.paths.dataHome + "/org.gone.App/x", 10, "x");
    bytes(h.places.paths.configHome + "/autostart/org.x.Tray.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    h.stubSystemctl("app-org.x.Tray@autostart.service loaded active running Tray\n");
    store->scan(Mode::leftovers);
    ASSERT_TRUE(waitUntil([&] { return store->leftovers().has_value(); }));
    ASSERT_EQ(store->leftovers()->size(), 1);
    store->scan(Mode::startup);
    ASSERT_TRUE(waitUntil([&] { return store->startup().has_value(); }));
    EXPECT_EQ(store->startup()->size(), 1);
    EXPECT_EQ(store->loadedLabels(), QSet<QString>{"org.x.Tray"});
}

TEST_F(CleanStoreTest, RemovingAStartupItem)
{
    const QString entry = h.places.paths.configHome + "/autostart/org.x.Tray.desktop";
    const QString idle = h.places.paths.configHome + "/autostart/org.x.Idle.desktop";
    const QString unit = h.userUnits() + "/sync.service";
    bytes(entry, "[Desktop Entry]\nType=Application\nExec=x\n");
    bytes(idle, "[Desktop Entry]\nType=Application\nExec=i\n");
    bytes(unit, "[Service]\nExecStart=/bin/sync\n");
    bytes(h.system.path() + "/etc/xdg/autostart/global.desktop", "[Desktop Entry]\nType=Application\nExec=g\n");
    const QByteArray listing = "app-org.x.Tray@autostart.service loaded active running Tray\n"
                               "sync.service loaded active running Sync\n";
    h.stubSystemctl(listing);
    store->scan(Mode::startup);
    ASSERT_TRUE(waitUntil([&] { return store->startup().has_value(); }));
    ASSERT_EQ(store->startup()->size(), 4);
    const auto items = *store->startup(); // Idle, Tray, sync, global
    const QString list = "--user list-units --type=service --all --plain --no-legend";

    // Other users' items are not the user's to remove.
    QSignalSpy messages(store.get(), &CleanStore::lastResultChanged);
    store->removeStartupItem(items[3]);
    drain();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(store->startup()->size(), 4);

    // An entry the service manager runs nothing for only moves.
    store->removeStartupItem(items[0]);
    ASSERT_TRUE(waitUntil([&] { return store->startup()->size() == 3; }));
    EXPECT_EQ(*store->lastResult(), "Moved the autostart entry org.x.Idle to the Trash.");
    EXPECT_FALSE(store->lastResultIsError());
    EXPECT_EQ(h.calls(), (QStringList{list, list}));
    EXPECT_FALSE(exists(idle));

    store->removeStartupItem(items[1]);
    ASSERT_TRUE(waitUntil([&] { return store->startup()->size() == 2; }));
    EXPECT_EQ(*store->lastResult(), "Stopped org.x.Tray and moved its autostart entry to the Trash.");
    EXPECT_FALSE(store->lastResultIsError());
    EXPECT_EQ(h.calls().mid(2), (QStringList{list, "--user stop -- app-org.x.Tray@autostart.service"}));
    EXPECT_FALSE(store->loadedLabels().contains("org.x.Tray"));
    EXPECT_FALSE(exists(entry));

    // The unit moves, but the service manager would not stop it: said so in
    // one sentence of ours, not in systemd's lines.
    h.stubSystemctl(listing, 1,
                    "Job for sync.service failed because the control process exited with error code.\n"
                    "See \"systemctl --user status sync.service\" for details.\n");
    store->removeStartupItem(items[2]);
    ASSERT_TRUE(waitUntil([&] { return store->startup()->size() == 1; }));
    EXPECT_TRUE(store->lastResultIsError());
    EXPECT_EQ(*store->lastResult(), "Moved the user service sync.service to the Trash, but systemd couldn't stop it.");

    // A file that is gone by now cannot be moved: nothing changes.
    const QString gone = h.places.paths.configHome + "/autostart/gone.desktop";
    bytes(gone, "[Desktop Entry]\nType=Application\nExec=g\n");
    store->scan(Mode::startup);
    ASSERT_TRUE(waitUntil([&] { return store->startup()->size() == 2; }));
    ASSERT_TRUE(QFile::remove(gone));
    const auto lastItems = *store->startup();
    const auto missing =
        std::find_if(lastItems.cbegin(), lastItems.cend(), [&](const Core::LaunchItem &i) { return i.path == gone; });
    ASSERT_NE(missing, lastItems.cend());
    store->removeStartupItem(*missing);
    ASSERT_TRUE(waitUntil([&] { return store->lastResult()->startsWith("Couldn't remove gone: gone.desktop: "); }));
    EXPECT_EQ(*store->startup(), lastItems);
}
