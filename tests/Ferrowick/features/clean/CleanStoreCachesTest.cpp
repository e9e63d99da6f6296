/*
 * Checks how cache folders are found, measured, ticked and moved to the Trash, with real files
 * under the fixture's own home. CacheScan turns a location into its folders, entries and sizes;
 * the store queues those measurements, keeps them by id, and cleans either what is ticked or the
 * ids it is handed. Cleaning the ticked ones relies on an earlier measurement, so those tests wait
 * for the queue to empty first, while cleanCaches measures afresh. The later tests replace, swap
 * or mount over a folder between or during these steps and check that the files which took its
 * place stay where they are.
 */
#include "Ferrowick/features/clean/CleanStores.h"

#include "CleanStoreFixture.h"
#include "Core/CacheCatalog.h"
#include "FakeTrash.h"
#include "Platform/support/FileTrees.h"
#include "Platform/support/PrivateMounts.h"
#include "common/Table.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace FileTrees;

namespace {

// Searches the whole catalog, not just the offered locations. An unknown id fails the test but
// still returns an empty location, so the caller runs on with it.
Core::CacheLocation location(const QString &id)
{
    for (const auto &l : Core::CacheCatalog::all()) {
        if (l.id == id)
            return l;
    }
    ADD_FAILURE() << "no location " << qPrintable(id);
    return {};
}

class CleanStoreCaches : public CleanStoreFixture {
protected:
    QString cache() const { return h.places.paths.cacheHome; }
    QString chrome() const { return cache() + "/google-chrome"; }
    // Blocks until the coroutine ends and returns the bytes moved. It goes by id, past the ticked
    // selection, so a test can ask for a location that the selection would refuse.
    quint64 cleanNow(const QStringList &ids) { return QCoro::waitFor(stores->caches.cleanCaches(ids)); }
};

} // namespace

TEST_F(CleanStoreCaches, OnlyLocationsWithALinuxHomeAreOffered)
{
    QStringList offered;
    for (const auto &l : CacheScan::offeredLocations())
        offered << l.id;
    // These ids are left out of the offer. location() above would still find any that the catalog
    // holds, so the check has to go through offeredLocations().
    for (const char *id : {"derived", "devicesupport", "simcaches", "xcodecache", "cocoapods", "safari"})
        EXPECT_FALSE(offered.contains(id)) << id;
    for (const char *id : {"npm", "yarn", "pip", "go", "cargo", "chrome", "firefox"})
        EXPECT_TRUE(offered.contains(id)) << id;
}

TEST_F(CleanStoreCaches, ProfileFoldersExpandToTheirCacheFoldersProfileByProfile)
{
    // Two profiles with two cache folders each should give four paths. The hidden profile and
    // Cookies are there to be left out.
    for (const char *p : {"Default/Cache", "Default/Code Cache", "Profile 1/Cache", "Profile 1/Code Cache",
                          ".hidden/Cache", "Profile 1/Cookies"})
        QDir().mkpath(chrome() + "/" + p);
    // A profile without any cache folder adds nothing to the list.
    QDir().mkpath(chrome() + "/Empty");
    EXPECT_EQ(CacheScan::expandCachePath("$XDG_CACHE_HOME/google-chrome/*", h.places),
              (QStringList{chrome() + "/Default/Cache", chrome() + "/Default/Code Cache", chrome() + "/Profile 1/Cache",
                           chrome() + "/Profile 1/Code Cache"}));
    // Nothing created this folder, so a path without a wildcard expands to nothing as well.
    EXPECT_TRUE(CacheScan::expandCachePath("~/.npm/_cacache", h.places).isEmpty());
}

TEST_F(CleanStoreCaches, MeasuresTheEntriesOfEachCacheFolder)
{
    // The items are the direct children of _cacache, not the files below them: a counts towards
    // index-v5 and b towards content-v2, 4096 + 8192 = 12288 in all.
    file(h.path() + "/.npm/_cacache/index-v5/a", 4096, "a");
    file(h.path() + "/.npm/_cacache/content-v2/b", 8192, "b");
    const CacheMeasurement m = CacheScan::measure(location("npm"), h.places);
    EXPECT_TRUE(m.exists);
    EXPECT_FALSE(m.accessDenied);
    // Sorted so that the comparison does not hang on the order in which the folder was listed.
    QStringList items = m.items;
    items.sort();
    EXPECT_EQ(items, (QStringList{h.path() + "/.npm/_cacache/content-v2", h.path() + "/.npm/_cacache/index-v5"}));
    EXPECT_EQ(m.size, 12288u);
    EXPECT_EQ(m.itemSizes.value(h.path() + "/.npm/_cacache/content-v2"), 8192u);

    // No gradle folder was made, and the measurement of an absent location equals a default one,
    // with exists false and no items.
    const CacheMeasurement none = CacheScan::measure(location("gradle"), h.places);
    EXPECT_EQ(none, CacheMeasurement{});
}

TEST_F(CleanStoreCaches, ACacheFolderThatLeadsElsewhereIsNeitherMeasuredNorCleaned)
{
    // Four locations whose cache folder is a link: two into the home's own documents, one out of
    // the home altogether, and one a level deeper, inside a browser profile.
    file(h.path() + "/work/thesis/chapter1.tex", 100, "t");
    link(h.path() + "/work/thesis", cache() + "/yarn");
    file(h.path() + "/Documents/notes/n.txt", 100, "n");
    link(h.path() + "/Documents/notes", cache() + "/pip");
    QTemporaryDir outside;
    file(outside.path() + "/precious", 100, "p");
    link(outside.path(), cache() + "/go-build");
    // A profile's cache folder that leads into the user's files.
    file(h.path() + "/work/site/index.html", 100, "s");
    QDir().mkpath(chrome() + "/Default");
    link(h.path() + "/work/site", chrome() + "/Default/Cache");
    struct Row {
        const char *name;
        QString target;
    };
    // The name labels the row and is also the location id that gets looked up.
    const std::vector<Row> rows{{"yarn", h.path() + "/work/thesis"},
                                {"pip", h.path() + "/Documents/notes"},
                                {"go", outside.path()},
                                {"chrome", h.path() + "/work/site"}};
    TestTable::forEach<Row>(rows, [&](const Row &r) {
        const auto found = CacheScan::cacheRoots(location(r.name), h.places);
        EXPECT_TRUE(found.roots.isEmpty());
        EXPECT_EQ(found.pointsTo, r.target);
        const CacheMeasurement m = CacheScan::measure(location(r.name), h.places);
        EXPECT_TRUE(m.items.isEmpty());
        EXPECT_EQ(m.size, 0u);
        EXPECT_EQ(m.pointsTo, r.target);
    });

    stores->caches.measureCaches(false);
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    // Ticking drops a location that leads elsewhere, so the clean that follows has nothing to act
    // on.
    stores->caches.setSelectedCaches({"yarn", "pip", "go", "chrome"});
    EXPECT_TRUE(stores->caches.selectedCaches().isEmpty());
    stores->caches.cleanSelectedCaches();
    // Cleaning by id does not pass through the selection, so the refusal has to hold here on its
    // own.
    EXPECT_EQ(cleanNow({"yarn", "pip", "go", "chrome"}), 0u);
    for (const QString &f : {h.path() + "/work/thesis/chapter1.tex", h.path() + "/Documents/notes/n.txt",
                             outside.path() + "/precious", h.path() + "/work/site/index.html"})
        EXPECT_TRUE(exists(f)) << qPrintable(f);
}

TEST_F(CleanStoreCaches, ALinkToAnotherPlaceOfTheSameCacheIsMeasuredOnce)
{
    // Yarn's cache has more than one possible place. Here one is a link to the other, so following
    // both would count pkg.zip twice.
    file(h.path() + "/.yarn/berry/cache/pkg.zip", 4096, "z");
    link(h.path() + "/.yarn/berry/cache", cache() + "/yarn");
    // A link inside a cache is an item of its own, never followed.
    file(h.path() + "/work/thesis/chapter1.tex", 100, "t");
    link(h.path() + "/work/thesis", h.path() + "/.yarn/berry/cache/thesis");

    const auto found = CacheScan::cacheRoots(location("yarn"), h.places);
    // The root keeps the path of the link. The folder it leads to is not listed a second time, and
    // pointsTo stays empty because the target belongs to the same location.
    EXPECT_EQ(found.roots, QStringList{cache() + "/yarn"});
    EXPECT_TRUE(found.pointsTo.isEmpty());
    const CacheMeasurement m = CacheScan::measure(location("yarn"), h.places);
    QStringList items = m.items;
    items.sort();
    EXPECT_EQ(items, (QStringList{cache() + "/yarn/pkg.zip", cache() + "/yarn/thesis"}));
    // pkg.zip takes 4096 bytes. Counted through both places it would reach 8192, so anything below
    // that shows a single count.
    EXPECT_LT(m.size, 8192u);

    EXPECT_GT(cleanNow({"yarn"}), 0u);
    EXPECT_FALSE(exists(h.path() + "/.yarn/berry/cache/pkg.zip"));
    // The link itself goes with the cache, while the chapter it leads to stays.
    EXPECT_FALSE(exists(h.path() + "/.yarn/berry/cache/thesis"));
    EXPECT_TRUE(exists(h.path() + "/work/thesis/chapter1.tex"));
}

TEST_F(CleanStoreCaches, MeasuringQueuesEachLocationOnce)
{
    file(h.path() + "/.npm/_cacache/x", 10, "x");
    QSignalSpy measuring(&stores->caches, &CachesStore::measuringChanged);
    // A measurement that ends before the queue awaits it is taken at once,
    // so some may be done by the time the call returns.
    const auto accounted = [&] { return stores->caches.measuring().size() + stores->caches.measurements().size(); };
    // Every offered location ends up with a measurement, even those without a folder, so the
    // number queued plus the number measured must equal this count.
    const qsizetype offered = CacheScan::offeredLocations().size();
    stores->caches.measureCaches(false);
    EXPECT_EQ(accounted(), offered);
    const auto queued = stores->caches.measuring();
    stores->caches.measureCaches(true); // everything is queued or measured already: nothing more
    // Compared by subtraction and not for equality: a measurement may finish between the two calls
    // and shrink the queue, but no id may be new in it.
    EXPECT_TRUE(QSet<QString>(stores->caches.measuring()).subtract(queued).isEmpty());
    EXPECT_EQ(accounted(), offered);
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    EXPECT_EQ(stores->caches.measurements().size(), offered);
    EXPECT_GT(stores->caches.totalMeasured(), 0u);
    // With everything measured, another call must not even signal a change, so the spy's count
    // stays put.
    const int before = measuring.count();
    stores->caches.measureCaches(true);
    EXPECT_EQ(measuring.count(), before);
}

TEST_F(CleanStoreCaches, CleaningSkipsALocationWhoseApplicationRunsAndUnticksBoth)
{
    file(h.path() + "/.npm/_cacache/x", 10, "x");
    file(chrome() + "/Default/Cache/data_0", 10, "c");
    // The owner is matched by the application's id, and the name shown for it is what runningOwner
    // returns.
    running << app(4242, "google-chrome", "Google Chrome");
    EXPECT_EQ(stores->caches.runningOwner(location("chrome")), QStringLiteral("Google Chrome"));
    EXPECT_EQ(stores->caches.runningOwner(location("npm")), std::nullopt);
    stores->caches.measureCaches(false);
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    stores->caches.setSelectedCaches({"npm", "chrome"});
    // The total still includes chrome. A running owner does not stop a location from being ticked;
    // it is passed over when the clean runs.
    EXPECT_EQ(stores->caches.totalSelected(),
              stores->caches.measurements().value("npm").size + stores->caches.measurements().value("chrome").size);

    stores->caches.cleanSelectedCaches();
    ASSERT_TRUE(
        waitUntil([&] { return stores->section.lastResult().has_value() && stores->caches.measuring().isEmpty(); }));
    // Only npm's file moved. Sizes are space taken on disk, so its 10 bytes count as one block of
    // 4096, shown as 4 KB.
    EXPECT_EQ(*stores->section.lastResult(), "Moved 1 item (4 KB) to the Trash. Empty the Trash to free the space.");
    EXPECT_TRUE(stores->caches.selectedCaches().isEmpty());
    EXPECT_FALSE(exists(h.path() + "/.npm/_cacache/x"));
    EXPECT_TRUE(exists(chrome() + "/Default/Cache/data_0"));
    EXPECT_EQ(stores->caches.measurements().value("npm").size, 0u); // measured again, empty now
}

TEST_F(CleanStoreCaches, ThePalettesCleanReportsItsResultAndSparesRunningOwners)
{
    file(chrome() + "/Default/Cache/data_0", 10, "c");
    file(h.path() + "/.npm/_cacache/x", 5000, "x");
    // Another id for the same browser than in the test above; it must hold the location back too.
    running << app(4242, "com.google.Chrome", "Chrome");
    stores->caches.measureCaches(false);
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    const auto chromeBefore = stores->caches.measurements().value("chrome");

    // When the one location asked for is held back, nothing is reported and its measurement is
    // kept as it was.
    EXPECT_EQ(cleanNow({"chrome"}), 0u);
    EXPECT_EQ(stores->caches.measurements().value("chrome"), chromeBefore);
    EXPECT_FALSE(stores->section.lastResult());

    // The unknown id is passed over without spoiling the rest. The 5000 bytes fill two blocks of
    // 4096, hence 8192.
    EXPECT_EQ(cleanNow({"npm", "no-such-id"}), 8192u);
    // This clean drops the measurement of what it cleaned, where cleaning the ticked ones measures
    // again.
    EXPECT_FALSE(stores->caches.measurements().contains("npm"));
    EXPECT_EQ(*stores->section.lastResult(), "Moved 1 item (8 KB) to the Trash. Empty the Trash to free the space.");
}

TEST_F(CleanStoreCaches, AnItemGoneSinceTheMeasurementIsOneSkippedLine)
{
    file(h.path() + "/.npm/_cacache/a", 10, "a");
    file(h.path() + "/.npm/_cacache/b", 10, "b");
    stores->caches.measureCaches(false);
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    // Removed behind the store's back: its measurement still lists b, so the move is asked for a
    // file that is gone.
    ASSERT_TRUE(QFile::remove(h.path() + "/.npm/_cacache/b"));
    stores->caches.setSelectedCaches({"npm"});
    stores->caches.cleanSelectedCaches();
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    // One item did move, yet a single skipped one is enough to mark the result as an error.
    EXPECT_TRUE(stores->section.lastResultIsError());
    EXPECT_TRUE(stores->section.lastResult()->startsWith("Moved 1 item (4 KB) to the Trash. 1 skipped: b: "))
        << qPrintable(*stores->section.lastResult());
}

namespace {

// Measurements the test chose, handed out by location id (nothing there for
// the others), with the order in which they were asked for.
class ChosenMeasurements {
public:
    // The measurer reads this under the lock, but tests write it without one, so change it only
    // while no measurement is under way.
    QHash<QString, CacheMeasurement> answers;

    // The function returned keeps a pointer to this object, so no measurement may run once the
    // object has gone.
    std::function<CacheMeasurement(const Core::CacheLocation &, const FileScanner::Places &)> measurer()
    {
        return [this](const Core::CacheLocation &l, const FileScanner::Places &) {
            std::lock_guard lock(mutex_);
            asked_ << l.id;
            return answers.value(l.id);
        };
    }
    // Hands over the ids asked for since the last call and empties the list, so each check sees
    // just the measurements of its own step.
    QStringList asked()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(asked_, {});
    }

private:
    std::mutex mutex_;
    QStringList asked_;
};

// Builds the measurement of a folder that exists. The single root is the parent of the first item,
// so all items must lie in one folder: c/n1 with 1024 and c/n2 with 2048 give the root c and a
// size of 3072. An empty list gives no root and size 0.
CacheMeasurement holding(const QList<std::pair<QString, quint64>> &items)
{
    CacheMeasurement m;
    m.exists = true;
    if (!items.isEmpty())
        m.roots << Trash::Root::at(QFileInfo(items.first().first).path(), Trash::Root::Kind::cache);
    for (const auto &[path, bytes] : items) {
        m.items << path;
        m.itemSizes.insert(path, bytes);
        m.size += bytes;
    }
    return m;
}

} // namespace

TEST_F(CleanStoreCaches, ChosenMeasurementsGiveTheTotalsAndWhatIsCleaned)
{
    ChosenMeasurements sizes;
    FakeTrash trash(h.path() + "/.held");
    const QString c = h.path() + "/c";
    for (const char *name : {"n1", "n2", "g1", "p1", "p2"})
        file(c + "/" + name, 10, "x");
    // The sizes are made up and differ from the 10-byte files on disk, so a figure taken from the
    // disk would show in the totals. The files must exist all the same, for the move to have
    // something to take.
    sizes.answers = {{"npm", holding({{c + "/n1", 1024}, {c + "/n2", 2048}})},
                     {"chrome", holding({{c + "/g1", 8192}})},
                     {"pip", holding({{c + "/p1", 4096}})}};
    sizes.answers["yarn"].exists = true;
    sizes.answers["yarn"].pointsTo = h.path() + "/work";
    auto env = environment();
    env.measureCache = sizes.measurer();
    env.moveToTrash = trash.mover();
    makeStores(env);
    running << app(4242, "google-chrome", "Google Chrome");

    stores->caches.measureCaches(false);
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    QStringList offered;
    for (const auto &l : CacheScan::offeredLocations())
        offered << l.id;
    EXPECT_EQ(sizes.asked(), offered); // one at a time, in catalog order
    // 15360 in all. Yarn and the locations without an answer add nothing.
    EXPECT_EQ(stores->caches.totalMeasured(), 1024u + 2048 + 8192 + 4096);

    // A location that leads elsewhere cannot be ticked; one whose
    // application runs can, but is left alone.
    stores->caches.setSelectedCaches({"npm", "chrome", "yarn", "gradle"});
    // Gradle has no answer and so an empty measurement, but it can be ticked. Yarn is refused for
    // its pointsTo, not for being empty.
    EXPECT_EQ(stores->caches.selectedCaches(), (QSet<QString>{"npm", "chrome", "gradle"}));
    EXPECT_EQ(stores->caches.totalSelected(), 1024u + 2048 + 8192);
    trash.fail(c + "/n2", "Device or resource busy");
    stores->caches.cleanSelectedCaches();
    ASSERT_TRUE(
        waitUntil([&] { return stores->section.lastResult().has_value() && stores->caches.measuring().isEmpty(); }));
    // Both npm items go in one call from their common folder. Gradle has nothing to move and
    // chrome's owner runs, so neither reaches the Trash.
    EXPECT_EQ(trash.calls(), (QList<FakeTrash::Call>{{{c + "/n1", c + "/n2"}, true, c}}));
    EXPECT_TRUE(stores->section.lastResultIsError());
    EXPECT_EQ(*stores->section.lastResult(),
              "Moved 1 item (1 KB) to the Trash. 1 skipped: n2: Device or resource busy");
    EXPECT_TRUE(stores->caches.selectedCaches().isEmpty());
    // Gradle is measured again although nothing of it moved; chrome, passed over, is not.
    QStringList cleaned = offered;
    cleaned.removeIf([](const QString &id) { return id != "npm" && id != "gradle"; });
    EXPECT_EQ(sizes.asked(), cleaned); // measured again, in catalog order

    // The palette's clean measures afresh and counts only what moved.
    sizes.answers["pip"] = holding({{c + "/p1", 4096}, {c + "/p2", 1048576}});
    EXPECT_EQ(QCoro::waitFor(stores->caches.cleanCaches({"pip", "chrome"})), 1048576u + 4096);
    // Chrome is held back before it is measured, so pip is the one id asked for, and chrome keeps
    // its earlier 8192 bytes.
    EXPECT_EQ(sizes.asked(), QStringList{"pip"});
    EXPECT_EQ(trash.calls().last(), (FakeTrash::Call{{c + "/p1", c + "/p2"}, true, c}));
    EXPECT_FALSE(stores->caches.measurements().contains("pip"));
    EXPECT_EQ(stores->caches.measurements().value("chrome").size, 8192u);
    // A clean without skipped items also clears the error mark left by the one before.
    EXPECT_FALSE(stores->section.lastResultIsError());
}

namespace {

// A folder's descriptor, whatever its name becomes.
int heldFolder(const QString &path)
{
    // The descriptor stays with the folder itself through renames, which a path would not. The
    // caller closes it; a path that is no folder gives a negative value.
    return ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Where the folder behind `fd` is now.
QString placeOf(int fd) { return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget(); }

} // namespace

// What was measured in a cache folder is cleaned only from that folder, as it
// was, and only the items measured: replaced after the measuring, in any of
// these ways, nothing of the thesis that took its place goes to the Trash.
TEST_F(CleanStoreCaches, ACacheFolderReplacedAfterItWasMeasuredIsNotCleaned)
{
    const QString pip = cache() + "/pip";
    const QString thesis = h.path() + "/work/thesis";
    auto rename = [](const QString &from, const QString &to) { ASSERT_TRUE(QFile::rename(from, to)); };
    struct Row {
        const char *name;
        std::function<void()> replace;
    };
    TestTable::forEach<Row>(
        {{"swapped for a link to the thesis",
          [&] {
              rename(pip, pip + ".old");
              link(thesis, pip);
          }},
         {"the thesis renamed into its place",
          [&] {
              rename(pip, pip + ".old");
              rename(thesis, pip);
          }},
         {"the folder above it swapped for a link",
          [&] {
              // Here pip's own name is untouched and a folder above it changes: the path still
              // resolves, now through the link to outer, and ends in the thesis.
              rename(cache(), cache() + ".old");
              QDir().mkpath(h.path() + "/work/outer");
              rename(thesis, h.path() + "/work/outer/pip");
              link(h.path() + "/work/outer", cache());
          }},
         {"an item replaced by the thesis's folder of the same name",
          [&] {
              // The cache folder stays the one that was measured and just one entry is exchanged,
              // so checking the root alone would not notice; the item's own identity has to be
              // compared.
              rename(pip + "/http", pip + "/http.old");
              rename(thesis + "/http", pip + "/http");
          }}},
        [&](const Row &row) {
            // The thesis has folders of the same names as the cache, so after the replacement the
            // measured paths still exist, and a move that went by path alone would take them.
            file(pip + "/http/cached.bin", 4096, "c");
            file(pip + "/wheels/cached.whl", 4096, "c");
            file(thesis + "/http/ch1.tex", 100, "t");
            file(thesis + "/wheels/ch2.tex", 100, "t");
            // The thesis's folders themselves, wherever their names go.
            const QList<int> thesisFds{heldFolder(thesis), heldFolder(thesis + "/http"),
                                       heldFolder(thesis + "/wheels")};
            for (int fd : thesisFds)
                ASSERT_GE(fd, 0);
            stores->caches.measureCaches(false);
            ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
            stores->caches.setSelectedCaches({"pip"});
            ASSERT_EQ(stores->caches.selectedCaches(), QSet<QString>{"pip"});

            row.replace();
            // Clears what an earlier row left, or the wait below could end on the old result
            // before this clean is done.
            stores->section.setLastResult(std::nullopt, false);
            stores->caches.cleanSelectedCaches();
            ASSERT_TRUE(waitUntil(
                [&] { return stores->section.lastResult().has_value() && stores->caches.measuring().isEmpty(); }));

            // The folder's place is read back with links resolved, so the Trash's path has to be
            // resolved too for the prefixes to compare.
            const QString trash = QFileInfo(h.places.paths.dataHome).canonicalFilePath() + "/Trash/";
            for (int fd : thesisFds) {
                EXPECT_FALSE(placeOf(fd).startsWith(trash)) << qPrintable(placeOf(fd));
                ::close(fd);
            }
            // Whatever the replacement, at least one measured item is refused, and a refusal marks
            // the result as an error.
            EXPECT_TRUE(stores->section.lastResultIsError()) << qPrintable(*stores->section.lastResult());
            // Back to a plain cache folder for the next shape.
            for (const QString &p : {pip, cache()}) {
                // Links are removed as files first, so that the recursive removal below starts
                // from real folders and not through a link.
                if (QFileInfo(p).isSymLink())
                    QFile::remove(p);
            }
            QDir(cache()).removeRecursively();
            QDir(cache() + ".old").removeRecursively();
            QDir(h.path() + "/work").removeRecursively();
            QDir(h.places.paths.dataHome + "/Trash").removeRecursively();
            // The next row then ticks and cleans by what it measured itself.
            stores->caches.clearMeasurements();
        });
}

// A process of the user's swaps the cache folder with a link to the thesis
// (RENAME_EXCHANGE in a loop) while the cache is measured and cleaned (the
// palette's clean, which measures afresh and moves at once), over and over:
// nothing of the thesis ever moves.
TEST_F(CleanStoreCaches, ACacheFolderSwappedForALinkDuringTheCleanNeverTakesTheThesis)
{
    constexpr int kCleans = 2000;
    const QString thesis = h.path() + "/work/thesis";
    // An exchange needs both names to exist, so the folder and the link are in place before the
    // first swap.
    QDir().mkpath(cache() + "/pip");
    QDir().mkpath(thesis);
    link(thesis, cache() + "/pip-thesis");
    const int cacheFd = ::open(QFile::encodeName(cache()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Opened before the swapping starts, these two keep meaning the real cache folder and the real
    // thesis, whichever of them the name pip leads to at the moment.
    const int pipFd = ::open(QFile::encodeName(cache() + "/pip").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int thesisFd = ::open(QFile::encodeName(thesis).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(cacheFd, 0);
    ASSERT_GE(pipFd, 0);
    ASSERT_GE(thesisFd, 0);
    std::atomic<qint64> swaps = 0;
    std::jthread swapper([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // The exchange is atomic: pip is at every instant either the folder or the link, never
            // absent.
            if (::renameat2(cacheFd, "pip", cacheFd, "pip-thesis", RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    // Waits for the first swap, so the cleans do not begin before the other thread is at work.
    while (swaps.load() == 0)
        std::this_thread::yield();

    int cleaned = 0;
    int lost = 0;
    for (int i = 0; i < kCleans; ++i) {
        const QByteArray name = "item-" + QByteArray::number(i);
        // The same name goes into both folders, so a clean that went through the link would find
        // an item to take in the thesis.
        for (int fd : {pipFd, thesisFd}) {
            const int f = ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(f, 0);
            ::close(f);
        }
        cleanNow({"pip"});
        // Looked up through the descriptor, so the answer does not depend on the swaps. An item
        // left behind in one round may go in a later one; that is not counted, so this is the
        // number of rounds that took their own item.
        if (::faccessat(pipFd, name.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
            ++cleaned;
        if (::faccessat(thesisFd, name.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
            ++lost;
    }
    swapper.request_stop();
    // Joined before the descriptors are closed, because the thread uses cacheFd until it ends.
    swapper.join();
    for (int fd : {cacheFd, pipFd, thesisFd})
        ::close(fd);
    RecordProperty("cleaned", cleaned);
    EXPECT_EQ(lost, 0) << "of " << kCleans << " cleans, " << cleaned << " took the cache's item; " << swaps.load()
                       << " swaps";
    // Without this the test would also pass if every clean were refused.
    EXPECT_GT(cleaned, 0);
}

// Another folder's files bind-mounted on a cache folder are no cache: the
// folder is neither measured nor offered, its row says why; mounted on an
// entry of a cache folder, that entry is left out.
TEST_F(CleanStoreCaches, AFolderMountedOnACacheFolderOrOnOneOfItsEntriesIsNotMeasured)
{
    PrivateMounts mounts; // only this thread sees the mount: everything below runs on it
    if (!mounts.usable())
        GTEST_SKIP() << "mounting is not permitted here";
    const QString thesis = h.path() + "/work/thesis";
    file(thesis + "/ch1.tex", 100, "t");
    file(cache() + "/yarn/v6/pkg.tgz", 100, "c");
    ASSERT_TRUE(mounts.bind(thesis, cache() + "/yarn"));

    // Called directly and not through the store, so that the measuring runs on the thread that
    // sees the mount.
    const CacheMeasurement m = CacheScan::measure(location("yarn"), h.places);
    EXPECT_TRUE(m.items.isEmpty());
    EXPECT_EQ(m.size, 0u);
    EXPECT_EQ(m.mountedOn, cache() + "/yarn");

    file(cache() + "/pip/wheels/w.whl", 100, "w");
    ASSERT_TRUE(mounts.bind(thesis, cache() + "/pip/http"));
    // The mounted http is left out, while its neighbour wheels is still measured.
    EXPECT_EQ(CacheScan::measure(location("pip"), h.places).items, QStringList{cache() + "/pip/wheels"});
    EXPECT_TRUE(exists(thesis + "/ch1.tex"));
}

// Mounted on the cache folder after it was measured: the clean finds another
// folder there, and nothing of it moves.
TEST_F(CleanStoreCaches, AFolderMountedOnACacheFolderAfterTheMeasurementIsNotCleaned)
{
    PrivateMounts mounts; // only this thread sees the mount: the move runs on it
    if (!mounts.usable())
        GTEST_SKIP() << "mounting is not permitted here";
    const QString thesis = h.path() + "/work/thesis";
    file(thesis + "/http/ch1.tex", 100, "t");
    // Both folders hold an http, so the measured path exists before and after the mount and only
    // what lies behind it differs.
    file(cache() + "/pip/http/cached.bin", 100, "c");
    const CacheMeasurement m = CacheScan::measure(location("pip"), h.places);
    ASSERT_EQ(m.items, QStringList{cache() + "/pip/http"});
    // The move below takes the first root, which must therefore be the one the items were found
    // in.
    ASSERT_EQ(m.roots.size(), 1);

    ASSERT_TRUE(mounts.bind(thesis, cache() + "/pip"));
    // The root and the identities come from before the mount, which is how the move can tell that
    // the folder now at this path is another one. The one item becomes one failure.
    const Trash::Result result = Trash::move(m.roots.first(), m.items, m.itemSizes, true, m.itemIdentities);
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(exists(thesis + "/http/ch1.tex"));
    // The mount hid the real cache folder. With it gone, the cached file must be back in view,
    // unmoved.
    ASSERT_TRUE(mounts.unmount(cache() + "/pip"));
    EXPECT_TRUE(exists(cache() + "/pip/http/cached.bin"));
}
