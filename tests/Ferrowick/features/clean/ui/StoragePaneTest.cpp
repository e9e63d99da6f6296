/*
 * Checks the storage map, from tile layout and texts up to the pane with its crumbs, menu and
 * trash question. The store lists a folder and measures its entries in the background; the map
 * turns measured sizes into tiles, and clicking a folder tile makes the store load that folder.
 * Tests therefore wait for loading() to end, and often process pending events too, before they
 * read the tiles. One test uses its own store with a blocking measure function, to decide exactly
 * when each size arrives.
 */
#include "Ferrowick/features/clean/ui/StoragePane.h"

#include "CleanPaneFixture.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Format/Format.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace FileTrees;

namespace {

constexpr qint64 MiB = 1048576;

// An empty size means not measured yet, which differs from a measured 0. Note that the order of
// the arguments is not that of the struct's fields.
StorageItem item(const QString &path, std::optional<quint64> size, bool dir = false)
{
    return StorageItem{path, dir, size};
}

QStringList crumbTitles(const StoragePane &pane)
{
    QStringList out;
    // The crumb of the current folder is disabled, since clicking it would lead nowhere; that is
    // what marks it "(here)".
    for (QPushButton *b : pane.crumbButtons())
        out << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (here)"));
    return out;
}

} // namespace

TEST(StorageMapTiles, OnlyMeasuredEntriesWithBytesBecomeTilesLargestFirst)
{
    // b has no size yet and c has no bytes, so neither gets a tile. d (30) and f (20) lead, and a
    // and e tie at 10 and keep the order they came in.
    const QList<StorageItem> items{item("/h/a", 10),       item("/h/b", std::nullopt), item("/h/c", 0),
                                   item("/h/d", 30, true), item("/h/e", 10),           item("/h/f", 20)};
    QStringList order;
    for (const auto &i : StorageMap::tileItems(items))
        order << i.path;
    EXPECT_EQ(order, (QStringList{"/h/d", "/h/f", "/h/a", "/h/e"}));

    const auto tiles = StorageMap::tilesFor(items, QSizeF(400, 300));
    ASSERT_EQ(tiles.size(), 4);
    double area = 0;
    for (const auto &t : tiles) {
        // A tile's index is its place in the sorted order, not in the list passed in.
        EXPECT_EQ(t.item.path, order[t.index]);
        // Adding 2 to each side undoes the inset, so the four areas must sum to the whole map, 400
        // by 300 or 120000.
        area += (t.rect.width() + 2) * (t.rect.height() + 2); // each inset by a point on every side
    }
    EXPECT_NEAR(area, 400.0 * 300.0, 1.0);
    EXPECT_GT(tiles[0].rect.width() * tiles[0].rect.height(), tiles[1].rect.width() * tiles[1].rect.height());

    EXPECT_EQ(StorageMap::toolTip(item("/h/d", 3 * MiB, true)), "d — 3 MB · click to open");
    EXPECT_EQ(StorageMap::toolTip(item("/h/a", 3 * MiB)), "a — 3 MB");
    // Both sides matter: a tile 60 wide is too narrow however tall, and one 34 high is too low
    // however wide.
    EXPECT_FALSE(StorageMap::showsLabel(QRectF(0, 0, 60, 100)));
    EXPECT_FALSE(StorageMap::showsLabel(QRectF(0, 0, 100, 34)));
    EXPECT_TRUE(StorageMap::showsLabel(QRectF(0, 0, 71, 35)));
    // Folders are drawn stronger than files at rest, and the flag raises a file from 0.35 to 0.85.
    EXPECT_EQ(StorageMap::opacity(item("/h/d", 1, true), false), 0.6);
    EXPECT_EQ(StorageMap::opacity(item("/h/a", 1), false), 0.35);
    EXPECT_EQ(StorageMap::opacity(item("/h/a", 1), true), 0.85);
    ASSERT_EQ(StoragePane::palette().size(), 8);
    EXPECT_EQ(StoragePane::palette()[0], QColor(91, 141, 239));
    EXPECT_EQ(StoragePane::palette()[7], QColor(111, 168, 220));
}

TEST(StorageMapTiles, TheBannerTextSaysWhatMovedOrWhyNot)
{
    const StorageItem big = item("/h/big", 2 * 1073741824ull, true);
    // The result holds the number moved, the bytes moved and the failures. With failures the text
    // gives all of them, joined by semicolons.
    EXPECT_EQ(StoragePane::resultText(big, {1, 2 * 1073741824ull, {}}), "Moved big (2 GB) to the Trash.");
    EXPECT_EQ(StoragePane::resultText(big, {0, 0, {"big: Device or resource busy", "x: y"}}),
              "Couldn't move big: big: Device or resource busy; x: y");
}

// While a folder fills in, what is under the pointer stays where it is: a
// click meant for one place must not open a tile that a size arriving just
// then moved there. The tiles catch up when the pointer leaves the map, and
// when measuring ends.
TEST(StorageMapFilling, TilesHoldStillUnderThePointerWhileSizesArrive)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(QDir(home.path()).mkdir(name));
    const QHash<QString, quint64> sizes{
        {home.filePath("a"), 10 * MiB}, {home.filePath("b"), 30 * MiB}, {home.filePath("c"), 20 * MiB}};
    // Starts with no permits, so each measurement blocks until the test releases one, and one
    // permit lets one size through.
    QSemaphore measures;
    // Atomic because the test writes it while measuring threads read it.
    std::atomic<bool> open{false}; // every measurement may finish
    StorageStore store(home.path(), [&](const QString &path, std::stop_token) {
        if (!open)
            measures.acquire();
        return sizes.value(path);
    });
    // However the test ends, the measuring thread is let go before the store
    // waits for it.
    const auto letGo = qScopeGuard([&] {
        open = true;
        measures.release(int(sizes.size()));
    });
    StorageMap map(store);
    map.resize(400, 300);
    map.show();
    // The pointer starts away from the map, wherever the platform put it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(&map, &away);
    const auto measured = [&] {
        int n = 0;
        for (const StorageItem &i : store.items())
            n += i.size.has_value();
        return n;
    };
    // Lets one measurement finish, then waits up to ten seconds for the number of known sizes to
    // grow by count. The wait runs the event loop, which lets the result reach the store.
    const auto release = [&](int count) {
        const int before = measured();
        measures.release(1);
        return QTest::qWaitFor([&] { return measured() == before + count; }, 10000);
    };

    store.load(home.path());
    ASSERT_TRUE(release(1));
    ASSERT_EQ(map.tiles().size(), 1);
    // A copy, because it is compared with the map's tiles after another size has arrived.
    const StorageMap::Tile first = map.tiles().first();

    QTest::mouseMove(&map, first.rect.center().toPoint());
    ASSERT_TRUE(release(1));
    ASSERT_EQ(map.tiles().size(), 1); // nothing moved or came under the pointer
    EXPECT_EQ(map.tiles().first().rect, first.rect);

    QEvent leave(QEvent::Leave);
    // With the pointer gone the map may lay itself out again, and the size held back becomes the
    // second tile.
    QApplication::sendEvent(&map, &leave);
    EXPECT_EQ(map.tiles().size(), 2);

    QTest::mouseMove(&map, map.tiles().first().rect.center().toPoint());
    // Opened before the last permit, so the remaining measurement passes whether it already waits
    // or has yet to start.
    open = true;
    measures.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.loading(); }, 10000));
    EXPECT_EQ(map.tiles().size(), 3); // measuring is over: the map catches up
}

class StoragePaneTest : public CleanPaneFixture {
protected:
    // A folder of its own keeps the entries exactly known; the home folder holds other things the
    // fixture makes.
    QString map() const { return h.path() + "/map"; }
    void tree()
    {
        file(map() + "/big/inner.bin", 3 * MiB, "b");
        file(map() + "/small.bin", MiB, "s");
        file(map() + "/empty.txt", 0);
    }
    // Finds a tile by its whole file name, or gives null. The pointer goes into the map's tiles,
    // so copy what you need before anything lays them out again.
    const StorageMap::Tile *tile(StoragePane &pane, const QString &name)
    {
        for (const auto &t : pane.map()->tiles())
            if (t.item.path.endsWith(u'/' + name))
                return &t;
        return nullptr;
    }
};

TEST_F(StoragePaneTest, TheFirstLookMapsTheHomeFolder)
{
    StoragePane pane(stores->storage, stores->section, actions());
    // Making the pane must not start any measuring; the first show does.
    EXPECT_TRUE(stores->storage.items().isEmpty());
    pane.show();
    EXPECT_EQ(stores->storage.current(), h.path());
    EXPECT_EQ(crumbTitles(pane), QStringList{"~ (here)"});
    settle();
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }));
}

TEST_F(StoragePaneTest, TilesHoverOpenAndCrumbsLeadBack)
{
    tree();
    StoragePane pane(stores->storage, stores->section, actions());
    pane.resize(900, 600);
    pane.show();
    // Replaces the home folder that show() began to load.
    stores->storage.load(map());
    EXPECT_TRUE(pane.measuringShown());
    // The empty file counts here, as it has to be measured before it can be left out of the tiles.
    EXPECT_EQ(pane.measuringText(), "Measuring 3 items…");
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }));
    QApplication::processEvents();
    EXPECT_FALSE(pane.measuringShown());
    EXPECT_FALSE(pane.emptyShown());
    EXPECT_EQ(crumbTitles(pane), (QStringList{"~", "map (here)"}));
    ASSERT_EQ(pane.map()->tiles().size(), 2); // the empty file makes none
    const auto *big = tile(pane, "big");
    const auto *small = tile(pane, "small.bin");
    ASSERT_TRUE(big && small);
    EXPECT_EQ(big->index, 0);

    // The tile under the pointer is lit; the next one takes over at once.
    StorageMap *m = pane.map();
    QTest::mouseMove(m, big->rect.center().toPoint());
    EXPECT_EQ(m->hovered(), big->item.path);
    QTest::mouseMove(m, small->rect.center().toPoint());
    EXPECT_EQ(m->hovered(), small->item.path);

    // A file does nothing on a click; a folder opens and adds a crumb.
    QTest::mouseClick(m, Qt::LeftButton, {}, small->rect.center().toPoint());
    EXPECT_EQ(stores->storage.current(), map());
    // Copied because the click opens the folder and replaces the tiles that big points into.
    const QString bigPath = big->item.path;
    QTest::mouseClick(m, Qt::LeftButton, {}, big->rect.center().toPoint());
    EXPECT_EQ(stores->storage.current(), bigPath);
    EXPECT_EQ(crumbTitles(pane), (QStringList{"~", "map", "big (here)"}));
    // Says whether a stall is the pool's or the store's, should it ever recur.
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }))
        << Pools::utility()->activeThreadCount() << " of " << Pools::utility()->maxThreadCount()
        << " measuring threads busy, " << stores->storage.items().size() << " items";

    pane.crumbButtons()[1]->click();
    EXPECT_EQ(stores->storage.current(), map());
    EXPECT_EQ(pane.map()->tiles().size(), 2); // remembered: no measuring again
}

TEST_F(StoragePaneTest, TheMenuOffersOnlyWhatThePolicyAllowsAndAMoveIsConfirmed)
{
    tree();
    file(h.path() + "/.ssh/id", 4096, "k");
    StoragePane pane(stores->storage, stores->section, actions());
    pane.resize(900, 600);
    pane.show();
    stores->storage.load(map());
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }));
    QApplication::processEvents();

    // Takes over the menu and deletes it, so each call needs a fresh one. Separators read "-" and
    // disabled entries end in "(off)".
    auto titles = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
        delete menu;
        return out;
    };
    EXPECT_EQ(titles(pane.map()->menuFor(*tile(pane, "big"), &pane)),
              (QStringList{"Open", "Show in File Manager", "-", "Move to Trash…"}));
    EXPECT_EQ(titles(pane.map()->menuFor(*tile(pane, "small.bin"), &pane)),
              (QStringList{"Show in File Manager", "-", "Move to Trash…"}));
    // Made by hand since .ssh is not in the folder on show. The menu goes by the item, so an empty
    // rectangle will do.
    StorageMap::Tile keys{item(h.path() + "/.ssh", 4096, true), QRectF(), 0};
    EXPECT_EQ(titles(pane.map()->menuFor(keys, &pane)),
              (QStringList{"Open", "Show in File Manager", "-", "Move to Trash… (off)"}));

    QMenu *menu = pane.map()->menuFor(*tile(pane, "small.bin"), &pane);
    menu->actions()[0]->trigger();
    delete menu;
    EXPECT_EQ(revealed, QStringList{map() + "/small.bin"});

    // Cancelled: nothing moves. Confirmed: the banner says what moved.
    const StorageItem big = tile(pane, "big")->item;
    answerYes = false;
    pane.askToTrash(big);
    EXPECT_EQ(questions[0].title, "Move big to the Trash?");
    // Built from the measured size and not a fixed 3 MB, so the test does not depend on how the
    // file system accounts for a folder.
    EXPECT_EQ(questions[0].message, byteString(*big.size) + ". You can put it back from the Trash.");
    EXPECT_FALSE(pane.trashing());
    settle();
    EXPECT_TRUE(exists(map() + "/big"));

    answerYes = true;
    pane.askToTrash(big);
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    EXPECT_EQ(*stores->section.lastResult(), "Moved big (" + byteString(*big.size) + ") to the Trash.");
    EXPECT_FALSE(stores->section.lastResultIsError());
    EXPECT_FALSE(exists(map() + "/big"));
    QApplication::processEvents();
    EXPECT_EQ(tile(pane, "big"), nullptr);
}

TEST_F(StoragePaneTest, AnEmptyFolderHasNothingToMap)
{
    QDir().mkpath(map() + "/void");
    // The folder has an entry but no bytes, and that is enough to count as nothing to map.
    file(map() + "/void/zero", 0);
    StoragePane pane(stores->storage, stores->section, actions());
    pane.show();
    stores->storage.load(map() + "/void");
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }));
    QApplication::processEvents();
    EXPECT_TRUE(pane.emptyShown());
    EXPECT_EQ(pane.totalText(), "0 KB");
}

TEST_F(StoragePaneTest, AFolderChosenOutsideTheHomeIsNamedInFull)
{
    const QString elsewhere = h.system.path() + "/volume";
    file(elsewhere + "/data.bin", MiB, "d");
    // Stands in for the folder dialog. It refers to the local path, so it must not be called after
    // this test ends.
    stores->storage.setFolderChooser([&](const QString &, const QString &) { return std::optional(elsewhere); });
    StoragePane pane(stores->storage, stores->section, actions());
    pane.chooseButton()->click();
    // Outside the home there is no "~" to start from, so one crumb carries the full path.
    EXPECT_EQ(crumbTitles(pane), QStringList{elsewhere + " (here)"});
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }));
}
