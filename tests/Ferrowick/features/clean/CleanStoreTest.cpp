/*
 * Drives the clean feature's stores from scan to Trash against a temporary home folder and checks
 * what they list, tick and report. A tool's scan() marks its mode busy in the shared section, and
 * the list arrives later, so tests start a scan, wait for the result and only then read it.
 * Removals follow the same path: they leave their message in section.lastResult() and prune the
 * lists. Where the answer of the Trash matters, a FakeTrash is put into the environment before
 * makeStores() builds the stores again. The test clock `now` and a stubbed systemctl stand in for
 * the real time and service manager.
 */
#include "Ferrowick/features/clean/CleanStores.h"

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
using Mode = CleanSection::Mode;

namespace {

// Makes contents that differ from block to block. i * 13 alone repeats every 256 bytes, so i >> 10
// adds one more per KiB: byte 0 is seed, byte 1 is seed + 13, and byte 1024 is seed + 1, because
// 1024 * 13 is a multiple of 256. Two seeds one apart differ at every byte.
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
    // The match is on the whole title and minds case, so "dev caches" and the shortened "Caches"
    // give no mode.
    EXPECT_EQ(CleanSection::modeFromRawValue("Dev Caches"), Mode::caches);
    EXPECT_EQ(CleanSection::modeFromRawValue("Uninstaller"), Mode::uninstall);
    EXPECT_EQ(CleanSection::modeFromRawValue("dev caches"), std::nullopt);
    EXPECT_EQ(CleanSection::modeFromRawValue("Caches"), std::nullopt);
    QStringList titles;
    for (Mode m : CleanSection::allModes())
        titles << CleanSection::rawValue(m);
    // Pins both the wording and the order of allModes(). A renamed title also changes which raw
    // values modeFromRawValue() accepts.
    EXPECT_EQ(titles, (QStringList{"Dev Caches", "Large Files", "Duplicates", "Old Downloads", "Leftovers", "Startup",
                                   "Storage Map", "Uninstaller"}));
}

TEST(CleanStoreMessages, TheTrashSummaryCountsItemsAndNamesTwoFailuresAtMost)
{
    // One summary case: the result handed in, the exact banner text expected, and a name to tell
    // the rows apart.
    struct Row {
        const char *name;
        Trash::Result result;
        QString text;
    };
    // Sizes are in units of 1024, so 2048 bytes read as 2 KB, and only a count of one takes the
    // singular. Any failure replaces the hint about emptying the Trash: with five failures the
    // text gives the full count, 5, but quotes just the first two reasons.
    TestTable::forEach<Row>(
        {
            {"one", {1, 1024, {}}, "Moved 1 item (1 KB) to the Trash. Empty the Trash to free the space."},
            {"none", {0, 0, {}}, "Moved 0 items (0 KB) to the Trash. Empty the Trash to free the space."},
            {"two", {2, 2048, {}}, "Moved 2 items (2 KB) to the Trash. Empty the Trash to free the space."},
            {"five failures",
             {1, 1024, {"a: x", "b: y", "c: z", "d: w", "e: v"}},
             "Moved 1 item (1 KB) to the Trash. 5 skipped: a: x; b: y"},
        },
        [](const Row &r) { EXPECT_EQ(TrashDoor::summary(r.result), r.text); });
}

class CleanStoreTest : public CleanStoreFixture {};

TEST_F(CleanStoreTest, ANewStoreHasNothingYet)
{
    EXPECT_EQ(stores->section.mode(), Mode::caches);
    // These are optionals, so the test is that no value is set. An empty list would count as true
    // here: "not scanned yet" and "scanned, found nothing" are different states, and later tests
    // wait on that difference.
    EXPECT_FALSE(stores->large.files() || stores->duplicates.duplicates() || stores->downloads.files() ||
                 stores->leftovers.leftovers() || stores->startup.startup() || stores->uninstaller.apps() ||
                 stores->uninstaller.plan() || stores->section.busy() || stores->section.lastResult());
    EXPECT_TRUE(stores->caches.measurements().isEmpty() && stores->caches.measuring().isEmpty());
    // The list type is spelled out because the four stores have different types and share only
    // their base, so a bare braced list could not be deduced.
    for (const FileToolStore *tool : std::initializer_list<const FileToolStore *>{
             &stores->large, &stores->duplicates, &stores->downloads, &stores->leftovers})
        EXPECT_TRUE(tool->selectedFiles().isEmpty());
    // The default age limit. A later test relies on it to have a fresh download left out of the
    // first scan.
    EXPECT_EQ(stores->downloads.oldDownloadDays(), 90);
    EXPECT_FALSE(stores->uninstaller.appsBySize());
    EXPECT_EQ(stores->caches.totalMeasured(), 0u);
    EXPECT_EQ(stores->caches.totalSelected(), 0u);
    EXPECT_EQ(stores->storage.base(), h.path());
}

TEST_F(CleanStoreTest, ALargeFileScanStoresTheLargestAndFreesTheTool)
{
    file(h.path() + "/media/movie.mkv", 200 * 1048576);
    file(h.path() + "/media/clip.mkv", 100 * 1048576);
    // One byte short of 100 MiB. clip.mkv at exactly 100 MiB is listed and this one is not, so the
    // limit is inclusive and the scan yields two files.
    file(h.path() + "/media/small.mkv", 100 * 1048576 - 1);
    stores->large.scan();
    // Checked without waiting: scan() must have claimed the tool before it returns.
    EXPECT_EQ(stores->section.busy(), Mode::large);
    // An ASSERT and not an EXPECT, since the lines below dereference the optional and must not run
    // if the wait timed out.
    ASSERT_TRUE(waitUntil([&] { return stores->large.files().has_value(); }));
    EXPECT_EQ(stores->section.busy(), std::nullopt);
    ASSERT_EQ(stores->large.files()->size(), 2);
    EXPECT_EQ(stores->large.files()->at(0).path, h.path() + "/media/movie.mkv");
}

TEST_F(CleanStoreTest, ASupersededScanStoresNothing)
{
    file(h.path() + "/big.iso", 200 * 1048576);
    stores->large.scan();
    // Started while the large file scan is still pending. The newer scan takes over the busy mode,
    // and the older one loses its right to store a result.
    stores->duplicates.scan();
    EXPECT_EQ(stores->section.busy(), Mode::duplicates);
    ASSERT_TRUE(waitUntil([&] { return stores->duplicates.duplicates().has_value(); }));
    // That something does not arrive can only be checked once late work has had its chance to
    // land. Without this the next check could pass merely by being early.
    drain();
    EXPECT_FALSE(stores->large.files());
    EXPECT_EQ(stores->section.busy(), std::nullopt);
}

TEST_F(CleanStoreTest, ACancelledScanFreesTheToolAtOnceAndKeepsTheOldList)
{
    file(h.path() + "/big.iso", 200 * 1048576);
    stores->large.scan();
    stores->section.cancelScan();
    // The tool is free as soon as cancelScan() returns, before any drain. Whether work is still
    // running is a separate question, scanRunning(), asked only after the drain below.
    EXPECT_EQ(stores->section.busy(), std::nullopt);
    drain();
    EXPECT_FALSE(stores->large.files());
    EXPECT_FALSE(stores->section.scanRunning());
}

TEST_F(CleanStoreTest, DuplicatesComeWithEveryCopyButTheOldestTicked)
{
    for (char set : {'a', 'b'}) {
        const QByteArray data = pattern(2 * 1048576, set);
        for (int i = 1; i <= 3; ++i) {
            const QString path = h.path() + QStringLiteral("/%1/%2").arg(QChar(set)).arg(i);
            bytes(path, data);
            // Copy 1 gets 1000000100 and copy 3 gets 1000000300, so copy 1 is the oldest of each
            // set. The explicit times keep the order from depending on how fast the files were
            // written.
            modified(path, 1000000000 + i * 100);
        }
    }
    stores->duplicates.scan();
    ASSERT_TRUE(waitUntil([&] { return stores->duplicates.duplicates().has_value(); }));
    EXPECT_EQ(stores->duplicates.duplicates()->size(), 2);
    // The scan itself sets this selection. Copy 1 of each set stays unticked, so moving the
    // selection as it stands leaves one file of every set behind.
    EXPECT_EQ(stores->duplicates.selectedFiles(),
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
    stores->duplicates.scan();
    ASSERT_TRUE(waitUntil([&] { return stores->duplicates.duplicates().has_value(); }));
    const QString documents = h.path() + "/Documents";
    // Starts from the automatic ticks a/2, a/3, b/2 and b/3. Unticking b/3 leaves set b with two
    // files, and the two added paths are in no duplicate set: a folder that exists and a path that
    // doesn't.
    QSet<QString> selection = stores->duplicates.selectedFiles();
    selection.remove(h.path() + "/b/3");
    selection.insert(documents);
    selection.insert(h.path() + "/unlisted");
    stores->duplicates.setSelectedFiles(selection);

    QHash<QString, quint64> sizes;
    for (const auto &set : *stores->duplicates.duplicates()) {
        for (const auto &f : set.files)
            sizes.insert(f.path, f.size);
    }
    sizes.insert(documents, 0); // refused: a protected folder
    // Three paths move at 2 MiB each, which gives the 6 MB in the banner. The documents folder is
    // reported as skipped, while the unlisted path, which has no entry in sizes, is not mentioned
    // at all.
    stores->duplicates.trashSelected(sizes);
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    drain();
    EXPECT_TRUE(stores->section.lastResultIsError());
    // A path of no list has no folder it may move from.
    EXPECT_EQ(*stores->section.lastResult(),
              "Moved 3 items (6 MB) to the Trash. 1 skipped: " + Trash::outsideLine(documents));
    ASSERT_EQ(stores->duplicates.duplicates()->size(), 1); // set a kept one file; b keeps two
    EXPECT_EQ(stores->duplicates.duplicates()->at(0).files.size(), 2);
    // What moved loses its tick. What did not move keeps it, even the path the banner passed over.
    EXPECT_EQ(stores->duplicates.selectedFiles(), (QSet<QString>{documents, h.path() + "/unlisted"}));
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
    // Builds the stores again from the changed environment. It has to come before any scan or
    // selection, which would otherwise belong to the earlier stores.
    makeStores(env);
    const QString d = h.places.downloads;
    for (const char *name : {"a.zip", "b.iso", "c.dmg", "d.tar", "kept.txt"})
        file(d + "/" + name, 10, "x");
    // With the limit at 0 days a file must still be older than the clock. Moving `now` ten seconds
    // on puts the files just written in the past, so all five are listed.
    now = now.addingTimeInterval(10);
    stores->downloads.setOldDownloadDays(0);
    stores->downloads.scan();
    ASSERT_TRUE(waitUntil([&] { return stores->downloads.files().has_value(); }));
    ASSERT_EQ(stores->downloads.files()->size(), 5);

    // Two ways not to move: fail() makes the Trash answer with a reason of its own, refuse() has
    // it turn the path down as protected.
    trash.fail(d + "/b.iso", "Permission denied");
    trash.refuse(d + "/c.dmg");
    stores->downloads.setSelectedFiles({d + "/a.zip", d + "/b.iso", d + "/c.dmg", d + "/d.tar"});
    // These figures deliberately differ from the small files on disk. The banner's 5 KB is 3072 +
    // 2048, the entries of the two files that moved, so the total comes from this map and leaves
    // out the failures. kept.txt has a size but no tick, and must not be sent.
    const QHash<QString, quint64> sizes{{d + "/a.zip", 3072},
                                        {d + "/b.iso", 700 * 1048576},
                                        {d + "/c.dmg", 300 * 1048576},
                                        {d + "/d.tar", 2048},
                                        {d + "/kept.txt", 10}};
    stores->downloads.trashSelected(sizes);
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    drain();

    // The whole selection goes out in a single call, in path order, together with the downloads
    // folder.
    EXPECT_EQ(trash.calls(),
              (QList<FakeTrash::Call>{{{d + "/a.zip", d + "/b.iso", d + "/c.dmg", d + "/d.tar"}, false, d}}));
    EXPECT_TRUE(stores->section.lastResultIsError());
    // The reason for b.iso carries the bare file name, whereas the refusal of c.dmg carries its
    // full path.
    EXPECT_EQ(*stores->section.lastResult(),
              "Moved 2 items (5 KB) to the Trash. 2 skipped: b.iso: Permission denied; " + d +
                  "/c.dmg: refused (protected path)");
    QStringList listed;
    for (const auto &e : *stores->downloads.files())
        listed << e.path;
    // Sorted because the order of the list is not what is being checked here.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{d + "/b.iso", d + "/c.dmg", d + "/kept.txt"}));
    EXPECT_EQ(stores->downloads.selectedFiles(), (QSet<QString>{d + "/b.iso", d + "/c.dmg"}));
}

// A download another file has replaced since the scan is not what the list
// showed: it stays, and the banner says why.
TEST_F(CleanStoreTest, ADownloadReplacedSinceTheScanStays)
{
    const QString d = h.places.downloads;
    file(d + "/old.zip", 10, "z");
    file(h.path() + "/work/thesis.pdf", 10, "t");
    now = now.addingTimeInterval(10);
    stores->downloads.setOldDownloadDays(0);
    stores->downloads.scan();
    ASSERT_TRUE(waitUntil([&] { return stores->downloads.files().has_value(); }));
    ASSERT_EQ(stores->downloads.files()->size(), 1);
    // The old file has to go first, since QFile::rename does not overwrite an existing one. The
    // newcomer has the same path and was made with the same size, so neither of those can give the
    // replacement away.
    ASSERT_TRUE(QFile::remove(d + "/old.zip"));
    ASSERT_TRUE(QFile::rename(h.path() + "/work/thesis.pdf", d + "/old.zip"));

    stores->downloads.setSelectedFiles({d + "/old.zip"});
    stores->downloads.trashSelected({{d + "/old.zip", 10}});
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    EXPECT_EQ(*stores->section.lastResult(),
              "Moved 0 items (0 KB) to the Trash. 1 skipped: old.zip: It has been replaced since it was listed.");
    EXPECT_TRUE(exists(d + "/old.zip"));
}

// The storage map inside the clean store moves through the same Trash.
TEST_F(CleanStoreTest, TheStorageMapMovesThroughTheStoresTrash)
{
    FakeTrash trash(h.path() + "/.held");
    auto env = environment();
    env.moveToTrash = trash.mover();
    makeStores(env);
    const QString tile = h.path() + "/big.img";
    file(tile, 10, "x");
    trash.fail(tile, "Read-only file system");
    std::optional<Trash::Result> outcome;
    // Unlike the file tools, the storage map reports to a callback and not through
    // section.lastResult(), so the test waits on a local optional that the callback fills.
    stores->storage.trash(StorageItem{tile, false, 4096}, [&](const Trash::Result &r) { outcome = r; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // The folder passed along is the map's base, the home folder, and not the folder of some
    // tool's list.
    EXPECT_EQ(trash.calls(), (QList<FakeTrash::Call>{{{tile}, false, h.path()}}));
    // The failed item adds nothing to the total, although the tile claims 4096 bytes.
    EXPECT_EQ(*outcome, (Trash::Result{0, 0, {"big.img: Read-only file system"}}));
    EXPECT_TRUE(exists(tile));
}

TEST_F(CleanStoreTest, TheDownloadsScanUsesTheDaysSetWhenItStarted)
{
    QDir().mkpath(h.places.downloads);
    file(h.places.downloads + "/fresh.zip", 10);
    stores->downloads.scan();
    // Changed after scan() has returned but before its result is in. The running scan must keep
    // the 90 days it began with.
    stores->downloads.setOldDownloadDays(0);
    ASSERT_TRUE(waitUntil([&] { return stores->downloads.files().has_value(); }));
    EXPECT_TRUE(stores->downloads.files()->isEmpty()); // 90 days: nothing is old
    now = now.addingTimeInterval(10);
    stores->downloads.scan();
    // files() already holds the first scan's empty list, so has_value() would be true at once.
    // Waiting for a list with something in it is what shows the second scan has landed.
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy() && !stores->downloads.files()->isEmpty(); }));
    EXPECT_EQ(stores->downloads.files()->size(), 1);
}

TEST_F(CleanStoreTest, LeftoversAndStartupScansStoreTheirResults)
{
    file(h.places.paths.dataHome + "/org.gone.App/x", 10, "x");
    bytes(h.places.paths.configHome + "/autostart/org.x.Tray.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    // The unit name wraps the entry's id: without "app-" in front and "@autostart.service" behind,
    // it is the label org.x.Tray expected below.
    h.stubSystemctl("app-org.x.Tray@autostart.service loaded active running Tray\n");
    stores->leftovers.scan();
    ASSERT_TRUE(waitUntil([&] { return stores->leftovers.leftovers().has_value(); }));
    ASSERT_EQ(stores->leftovers.leftovers()->size(), 1);
    // Started only once the leftovers are in, because a new scan supersedes one that is still
    // running.
    stores->startup.scan();
    ASSERT_TRUE(waitUntil([&] { return stores->startup.startup().has_value(); }));
    EXPECT_EQ(stores->startup.startup()->size(), 1);
    EXPECT_EQ(stores->startup.loadedLabels(), QSet<QString>{"org.x.Tray"});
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
    // What the stubbed systemctl reports as loaded. It names Tray and sync but not Idle, which
    // decides below whether a stop is tried.
    const QByteArray listing = "app-org.x.Tray@autostart.service loaded active running Tray\n"
                               "sync.service loaded active running Sync\n";
    h.stubSystemctl(listing);
    stores->startup.scan();
    ASSERT_TRUE(waitUntil([&] { return stores->startup.startup().has_value(); }));
    ASSERT_EQ(stores->startup.startup()->size(), 4);
    // A copy, so the indexes below keep their meaning while the store's own list shrinks with each
    // removal.
    const auto items = *stores->startup.startup(); // Idle, Tray, sync, global
    const QString list = "--user list-units --type=service --all --plain --no-legend";

    // Other users' items are not the user's to remove.
    QSignalSpy messages(&stores->section, &CleanSection::lastResultChanged);
    stores->startup.removeStartupItem(items[3]);
    drain();
    // A refused item is passed over in silence: no message and no change to the list.
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(stores->startup.startup()->size(), 4);

    // An entry the service manager runs nothing for only moves.
    stores->startup.removeStartupItem(items[0]);
    // The list shrinking is the signal waited for, and the message is read straight after, so the
    // two must be updated together.
    ASSERT_TRUE(waitUntil([&] { return stores->startup.startup()->size() == 3; }));
    EXPECT_EQ(*stores->section.lastResult(), "Moved the autostart entry org.x.Idle to the Trash.");
    EXPECT_FALSE(stores->section.lastResultIsError());
    // One listing comes from the scan and one from the removal, which asks again what is running.
    // No stop follows for Idle.
    EXPECT_EQ(h.calls(), (QStringList{list, list}));
    EXPECT_FALSE(exists(idle));

    stores->startup.removeStartupItem(items[1]);
    ASSERT_TRUE(waitUntil([&] { return stores->startup.startup()->size() == 2; }));
    EXPECT_EQ(*stores->section.lastResult(), "Stopped org.x.Tray and moved its autostart entry to the Trash.");
    EXPECT_FALSE(stores->section.lastResultIsError());
    // The first two calls were checked above. This removal lists the units again and then stops
    // the one that belongs to the entry.
    EXPECT_EQ(h.calls().mid(2), (QStringList{list, "--user stop -- app-org.x.Tray@autostart.service"}));
    EXPECT_FALSE(stores->startup.loadedLabels().contains("org.x.Tray"));
    EXPECT_FALSE(exists(entry));

    // The unit moves, but the service manager would not stop it: said so in
    // one sentence of ours, not in systemd's lines.
    h.stubSystemctl(listing, 1,
                    "Job for sync.service failed because the control process exited with error code.\n"
                    "See \"systemctl --user status sync.service\" for details.\n");
    // The stub still lists sync.service, so a stop is tried and fails. The file has moved all the
    // same: the item leaves the list, yet the result counts as an error.
    stores->startup.removeStartupItem(items[2]);
    ASSERT_TRUE(waitUntil([&] { return stores->startup.startup()->size() == 1; }));
    EXPECT_TRUE(stores->section.lastResultIsError());
    EXPECT_EQ(*stores->section.lastResult(),
              "Moved the user service sync.service to the Trash, but systemd couldn't stop it.");

    // A file that is gone by now cannot be moved: nothing changes.
    const QString gone = h.places.paths.configHome + "/autostart/gone.desktop";
    bytes(gone, "[Desktop Entry]\nType=Application\nExec=g\n");
    stores->startup.scan();
    // The list holds a value from before, so the wait is for its size: the global entry left over
    // plus the new one.
    ASSERT_TRUE(waitUntil([&] { return stores->startup.startup()->size() == 2; }));
    ASSERT_TRUE(QFile::remove(gone));
    const auto lastItems = *stores->startup.startup();
    const auto missing =
        std::find_if(lastItems.cbegin(), lastItems.cend(), [&](const Core::LaunchItem &i) { return i.path == gone; });
    // Guards the dereference below, which would be undefined on the end iterator.
    ASSERT_NE(missing, lastItems.cend());
    stores->startup.removeStartupItem(*missing);
    // Only the start is compared, as the rest is the reason the move failed. lastResult() still
    // holds the previous message, so a wait for any value would end too soon.
    ASSERT_TRUE(
        waitUntil([&] { return stores->section.lastResult()->startsWith("Couldn't remove gone: gone.desktop: "); }));
    // The entry stays listed though its file is gone, since a failed move prunes nothing.
    EXPECT_EQ(*stores->startup.startup(), lastItems);
}
