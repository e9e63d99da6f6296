// Each Clean tool driven without the real system: the test hands in what a
// scan found, the plan, the sizes, the owners and the Trash's answers.
#include "CleanStoreFixture.h"
#include "FakeTrash.h"
#include "Ferrowick/features/clean/CleanStores.h"
#include "Format/Format.h"
#include "Platform/support/FileTrees.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace FileTrees;

namespace {

Core::CacheLocation location(const QString &id)
{
    for (const auto &l : CacheScan::offeredLocations()) {
        if (l.id == id)
            return l;
    }
    ADD_FAILURE() << "no location " << qPrintable(id);
    return {};
}

Core::FileEntry entry(const QString &path, quint64 size)
{
    Core::FileEntry e;
    e.path = path;
    e.size = size;
    return e;
}

QCoro::Task<> cleanInto(CachesStore *caches, QStringList ids, std::optional<quint64> *freed)
{
    *freed = co_await caches->cleanCaches(std::move(ids));
}

} // namespace

class CleanSeams : public CleanStoreFixture {
protected:
    // The stores over a Trash the test answers for.
    void withFakeTrash()
    {
        auto env = environment();
        env.moveToTrash = trash.mover();
        makeStores(env);
    }
    FakeTrash trash{h.path() + "/.held"};
};

// The door moves each run of paths from inside its own root, refuses a path
// that has none, and adds every run's answer into one result.
TEST_F(CleanSeams, TheTrashDoorSumsEveryRunIntoOneResult)
{
    const QString a = h.path() + "/a", b = h.path() + "/b";
    for (const QString &p : {a + "/1", a + "/2", a + "/3", b + "/1"})
        file(p, 10, "x");
    trash.fail(b + "/1", "Read-only file system");
    const Trash::Root rootA = Trash::Root::at(a), rootB = Trash::Root::at(b);
    const QHash<QString, Trash::Root> rootOf{
        {a + "/1", rootA}, {a + "/2", rootA}, {b + "/1", rootB}, {a + "/3", rootA}};
    const QString stray = h.path() + "/stray";
    const Trash::Result result = TrashDoor(trash.mover())
                                     .move(rootOf, {a + "/1", a + "/2", b + "/1", stray, a + "/3"},
                                           {{a + "/1", 100}, {a + "/2", 20}, {a + "/3", 3}}, true, {});
    EXPECT_EQ(trash.calls(),
              (QList<FakeTrash::Call>{{{a + "/1", a + "/2"}, true, a}, {{b + "/1"}, true, b}, {{a + "/3"}, true, a}}));
    EXPECT_EQ(result, (Trash::Result{3, 123, {"1: Read-only file system", Trash::outsideLine(stray)}}));
    EXPECT_EQ(TrashDoor::summary(result), "Moved 3 items (" + byteString(123) +
                                              ") to the Trash. 2 skipped: 1: Read-only file system; " +
                                              Trash::outsideLine(stray));
}

// A list handed to a tool is acted on as a scan's would be: each ticked file
// moves only from inside the folder the list says it was found in.
TEST_F(CleanSeams, AFoundListHandedToAToolIsMovedFromItsOwnRoots)
{
    withFakeTrash();
    const QString media = h.path() + "/media", movie = media + "/movie.mkv", elsewhere = h.path() + "/other.mkv";
    file(movie, 10, "m");
    file(elsewhere, 10, "o");
    ScanFindings found;
    found.files = QList<Core::FileEntry>{entry(movie, 200), entry(elsewhere, 100)};
    found.roots = {Trash::Root::at(media)};
    stores->large.take(found);
    ASSERT_EQ(stores->large.files(), found.files);

    stores->large.setSelectedFiles({movie, elsewhere});
    stores->large.trashSelected({{movie, 200}, {elsewhere, 100}});
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    drain();
    EXPECT_EQ(trash.calls(), (QList<FakeTrash::Call>{{{movie}, false, media}}));
    EXPECT_EQ(*stores->section.lastResult(),
              "Moved 1 item (" + byteString(200) + ") to the Trash. 1 skipped: " + Trash::outsideLine(elsewhere));
    EXPECT_EQ(stores->large.files(), QList<Core::FileEntry>{entry(elsewhere, 100)});
    EXPECT_TRUE(exists(elsewhere));
}

// A plan handed to the uninstaller is carried out as a planned one: the
// application first, then what it left, each from its own folder.
TEST_F(CleanSeams, APlanHandedToTheUninstallerMovesFromThePlannedFolders)
{
    withFakeTrash();
    const QString apps = h.path() + "/Applications", data = h.places.paths.dataHome;
    const QString app = apps + "/Tool.AppImage", leftover = data + "/org.example.Tool";
    file(app, 10, "a");
    file(leftover + "/db", 10, "d");
    FileScanner::UninstallPlan plan;
    plan.appPath = app;
    plan.name = "Tool";
    plan.bundleID = "org.example.Tool";
    plan.residuals = {leftover};
    plan.sizes = {{app, 4096}, {leftover, 8192}};
    plan.roots = {{app, Trash::Root::at(apps)}, {leftover, Trash::Root::at(data)}};
    stores->uninstaller.setPlan(plan);
    ASSERT_EQ(stores->uninstaller.plan(), plan);

    stores->uninstaller.uninstall(false);
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    EXPECT_EQ(trash.calls(), (QList<FakeTrash::Call>{{{app}, false, apps}, {{leftover}, true, data}}));
    EXPECT_EQ(*stores->section.lastResult(),
              "Moved Tool and 1 leftover item to the Trash (" + byteString(12288) + ").");
    EXPECT_FALSE(exists(app) || exists(leftover));
}

// The storage map measures through the environment it was made with.
TEST_F(CleanSeams, TheStorageMapsSizesComeFromItsEnvironment)
{
    auto env = environment();
    env.measureStorage = [](const QString &path, std::stop_token) -> quint64 { return path.endsWith("/b") ? 7 : 5; };
    makeStores(env);
    const QString root = h.path() + "/map";
    file(root + "/a", 1, "a");
    file(root + "/b", 1, "b");
    stores->storage.load(root);
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }));
    QHash<QString, std::optional<quint64>> sizes;
    for (const StorageItem &item : stores->storage.items())
        sizes.insert(item.path, item.size);
    EXPECT_EQ(sizes, (QHash<QString, std::optional<quint64>>{{root + "/a", 5}, {root + "/b", 7}}));
}

// Who owns a cache comes from the environment: while its owner runs, the
// location is neither offered nor cleaned.
TEST_F(CleanSeams, ACacheOwnedByARunningApplicationIsLeftAlone)
{
    auto env = environment();
    env.cacheOwners = [](const Core::CacheLocation &l) {
        return l.id == "npm" ? QStringList{"org.example.Editor"} : QStringList{};
    };
    makeStores(env);
    const QString content = h.path() + "/.npm/_cacache/content";
    file(content, 5000, "n");
    EXPECT_EQ(stores->caches.runningOwner(location("npm")), std::nullopt);
    running << app(4242, "org.example.Editor", "Editor");
    EXPECT_EQ(stores->caches.runningOwner(location("npm")), QStringLiteral("Editor"));

    std::optional<quint64> freed;
    cleanInto(&stores->caches, {"npm"}, &freed);
    ASSERT_TRUE(waitUntil([&] { return freed.has_value(); }));
    EXPECT_EQ(*freed, 0u);
    EXPECT_TRUE(exists(content));
}

// The question before a startup item goes is the store's, so it can be
// read without the page.
TEST_F(CleanSeams, TheStartupRemovalsConfirmationNamesTheItem)
{
    for (const char *label : {"org.x.Tray", "sync.service"}) {
        Core::LaunchItem item;
        item.label = label;
        item.path = h.userUnits() + "/" + label;
        const Confirmation c = StartupStore::removalConfirmation(item);
        EXPECT_EQ(c.title, QStringLiteral("Remove %1?").arg(label));
        EXPECT_EQ(c.action, "Stop and Move to Trash");
        EXPECT_TRUE(c.message.contains("won't start at login")) << qPrintable(c.message);
    }
}
