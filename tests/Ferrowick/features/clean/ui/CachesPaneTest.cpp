/*
 * Shows the caches pane over stores on a prepared home and checks what its rows, summary and
 * buttons say while caches are measured, ticked and cleaned. Showing the pane starts the first
 * measuring, so a test waits until measuring() is empty and then lets pending events run before
 * reading the rows. Ticks are held by the store, which lets a test set them there or click a
 * checkbox and see the same selection. The Trash button first asks a question, which the fixture
 * answers through answerYes. CacheRow's noteFor and figureFor are also checked directly, with
 * measurements built by hand.
 */
#include "Ferrowick/features/clean/ui/CachesPane.h"

#include "CleanPaneFixture.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace FileTrees;

class CachesPaneTest : public CleanPaneFixture {
protected:
    QString chrome() const { return h.places.paths.cacheHome + "/google-chrome"; }
    QString cacheHome() const { return h.places.paths.cacheHome; }
};

TEST_F(CachesPaneTest, TheFirstLookMeasuresAndRowsShowWhatTheyHold)
{
    // 8192 bytes must read "8 KB" below, so sizes are shown in units of 1024.
    file(h.path() + "/.npm/_cacache/index-v5/a", 8192, "a");
    QDir().mkpath(cacheHome() + "/pip"); // exists, holds nothing
    CachesPane pane(stores->caches, actions());
    EXPECT_EQ(pane.summary(), "Nothing selected");
    EXPECT_FALSE(pane.trashButton()->isEnabled());
    // While npm is being measured: "Measuring…", a spinner, full opacity.
    bool sawMeasuring = false;
    // Connected before show(), because measuring begins inside that call: sawMeasuring is checked
    // right after it, with no wait between. The flag limits the checks to the first signal that
    // has npm in the set.
    QObject::connect(&stores->caches, &CachesStore::measuringChanged, &pane, [&] {
        if (stores->caches.measuring().contains("npm") && !sawMeasuring) {
            sawMeasuring = true;
            EXPECT_TRUE(pane.measuringShown());
            EXPECT_FALSE(pane.row("npm")->dimmed());
            EXPECT_EQ(pane.row("npm")->figure(), "");
        }
    });
    pane.show();
    EXPECT_TRUE(sawMeasuring);
    settle();
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    QApplication::processEvents();

    EXPECT_FALSE(pane.measuringShown());
    EXPECT_EQ(pane.total(), "8 KB");
    EXPECT_EQ(pane.row("npm")->figure(), "8 KB");
    EXPECT_TRUE(pane.row("npm")->checkBox()->isEnabled());
    EXPECT_EQ(pane.row("npm")->note(), "Downloaded package tarballs.");
    // An existing folder with nothing in it reads "Empty", a missing one "—". Neither has anything
    // to clean, so both rows are dimmed and can't be ticked.
    EXPECT_EQ(pane.row("pip")->figure(), "Empty");
    EXPECT_EQ(pane.row("gradle")->figure(), "—");
    for (const char *blocked : {"pip", "gradle"}) {
        EXPECT_TRUE(pane.row(blocked)->dimmed()) << blocked;
        EXPECT_FALSE(pane.row(blocked)->checkBox()->isEnabled()) << blocked;
    }

    // A second look measures nothing again.
    pane.hide();
    pane.show();
    // Measuring starts within show(), as seen above, so an empty set straight after it means none
    // was started.
    EXPECT_TRUE(stores->caches.measuring().isEmpty());
}

TEST_F(CachesPaneTest, SelectAllSafeLeavesOutWhatCannotBeCleanedAndTheTickIsConfirmed)
{
    file(h.path() + "/.npm/_cacache/x", 4096, "x");
    file(chrome() + "/Default/Cache/data_0", 4096, "c");
    file(cacheHome() + "/pip/wheels/w", 4096, "w");
    running << app(4242, "google-chrome", "Google Chrome");
    CachesPane pane(stores->caches, actions());
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    QApplication::processEvents();

    EXPECT_EQ(pane.row("chrome")->note(), "Quit Google Chrome to clean this");
    EXPECT_FALSE(pane.row("chrome")->checkBox()->isEnabled());
    // gradle has no folder here and is ticked through the store alone. It must be gone after the
    // click, which leaves npm and pip; chrome is left out because its application is running.
    stores->caches.setSelectedCaches({"gradle"}); // replaced, not added to
    pane.selectAllSafeButton()->click();
    EXPECT_EQ(stores->caches.selectedCaches(), (QSet<QString>{"npm", "pip"}));
    // Two caches of 4096 bytes make 8 KB; unticking pip below brings it down to 4 KB.
    EXPECT_EQ(pane.summary(), "2 selected · 8 KB");

    pane.row("pip")->checkBox()->click();
    EXPECT_EQ(stores->caches.selectedCaches(), QSet<QString>{"npm"});
    EXPECT_EQ(pane.summary(), "1 selected · 4 KB");

    // The refusal comes first, while the files are there to show that nothing moved. The same
    // click with a yes then takes npm and leaves the unticked pip.
    answerYes = false;
    pane.trashButton()->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], (Confirmation{"Move 4 KB of caches to the Trash?",
                                          "Tools rebuild these the next time they need them.", "Move to Trash"}));
    settle();
    EXPECT_TRUE(exists(h.path() + "/.npm/_cacache/x"));

    answerYes = true;
    pane.trashButton()->click();
    // Both conditions are needed: the set of running measurements is already empty before the move
    // starts, so on its own it would end the wait too early.
    ASSERT_TRUE(
        waitUntil([&] { return stores->section.lastResult().has_value() && stores->caches.measuring().isEmpty(); }));
    EXPECT_FALSE(exists(h.path() + "/.npm/_cacache/x"));
    EXPECT_TRUE(exists(cacheHome() + "/pip/wheels/w"));
}

TEST_F(CachesPaneTest, RemeasureForgetsSizesAndTicksAtOnce)
{
    file(h.path() + "/.npm/_cacache/x", 4096, "x");
    CachesPane pane(stores->caches, actions());
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    stores->caches.setSelectedCaches({"npm"});
    // What the pane shows the moment the old sizes are dropped.
    std::optional<QString> figureWhenForgotten, summaryWhenForgotten;
    // Catches the first moment without measurements; later signals are ignored. The optionals tell
    // "never seen" from "seen as empty text", since nullopt doesn't equal QString().
    QObject::connect(&stores->caches, &CachesStore::measurementsChanged, &pane, [&] {
        if (stores->caches.measurements().isEmpty() && !figureWhenForgotten) {
            figureWhenForgotten = pane.row("npm")->figure();
            summaryWhenForgotten = pane.summary();
        }
    });
    pane.remeasureButton()->click();
    EXPECT_TRUE(stores->caches.selectedCaches().isEmpty());
    EXPECT_EQ(figureWhenForgotten, QString());
    EXPECT_EQ(summaryWhenForgotten, "Nothing selected");
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    QApplication::processEvents();
    EXPECT_EQ(pane.row("npm")->figure(), "4 KB");
}

TEST_F(CachesPaneTest, AFolderThatCannotBeReadIsMeasuredAsSuchAndSaysSo)
{
    file(cacheHome() + "/pip/wheels/w", 4096, "w");
    chmod(h.path(), 0755); // the home itself stays open to its owner
    chmod(cacheHome() + "/pip", 0);
    const Core::CacheLocation pip = [] {
        for (const auto &l : CacheScan::offeredLocations())
            if (l.id == "pip")
                return l;
        return Core::CacheLocation{};
    }();
    CacheMeasurement m;
    // Mode 0 doesn't stop a process with root's rights, so the measuring runs without them. The
    // modes are put back straight afterwards, before the checks.
    withoutPrivileges([&] { m = CacheScan::measure(pip, h.places); });
    chmod(cacheHome() + "/pip", 0755);
    chmod(h.path(), 0700);
    EXPECT_TRUE(m.accessDenied);
    EXPECT_TRUE(m.exists);
    EXPECT_EQ(m.size, 0u);

    struct Row {
        const char *name;
        std::optional<CacheMeasurement> measurement;
        std::optional<QString> owner;
        CacheRow::Note note;
    };
    // The flag in a note is false for the location's own text and true for a reason that replaces
    // it. "Owner first" uses the same unreadable measurement as the row before, showing that a
    // running owner outranks denied access.
    TestTable::forEach<Row>(
        {
            {"unreadable", m, std::nullopt, {"This folder can't be read.", true}},
            {"owner first", m, QString("Pip Tool"), {"Quit Pip Tool to clean this", true}},
            {"plain", CacheMeasurement{10, {}, {}, false, true, {}, {}, {}, {}}, std::nullopt, {pip.note, false}},
            {"another folder mounted on it",
             CacheMeasurement{0, {}, {}, false, true, {}, "/srv/cache/pip", {}, {}},
             std::nullopt,
             {"Not a cache folder: another folder is mounted on /srv/cache/pip", true}},
            {"unmeasured", std::nullopt, std::nullopt, {pip.note, false}},
        },
        [&](const Row &r) { EXPECT_EQ(CacheRow::noteFor(pip, r.measurement, r.owner), r.note); });
    // The figure can't tell an unreadable folder from an empty one, as both have size 0; the note
    // makes the difference.
    EXPECT_EQ(CacheRow::figureFor(m), "Empty");
}

TEST_F(CachesPaneTest, AFolderThatLeadsOutOfItsCachesSaysWhereAndCannotBeTicked)
{
    file(h.path() + "/work/thesis/chapter1.tex", 4096, "t");
    link(h.path() + "/work/thesis", cacheHome() + "/yarn");
    file(h.path() + "/.npm/_cacache/x", 4096, "x");
    CachesPane pane(stores->caches, actions());
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    QApplication::processEvents();

    EXPECT_EQ(pane.row("yarn")->note(), "Not a cache folder: it points to ~/work/thesis");
    // The folder behind the link holds 4096 bytes, but the row shows "—" and not "4 KB", so the
    // user's files are never offered as cache.
    EXPECT_EQ(pane.row("yarn")->figure(), "—");
    EXPECT_TRUE(pane.row("yarn")->dimmed());
    EXPECT_FALSE(pane.row("yarn")->checkBox()->isEnabled());
    pane.selectAllSafeButton()->click();
    EXPECT_EQ(stores->caches.selectedCaches(), QSet<QString>{"npm"});
    // A target outside the home is written in full, where one inside it began with "~". The link
    // also outranks the owner: with Yarn given as running, the note still names the target.
    EXPECT_EQ(CacheRow::noteFor({}, CacheMeasurement{0, {}, {}, false, true, "/srv/data", {}, {}, {}}, QString("Yarn")),
              (CacheRow::Note{"Not a cache folder: it points to /srv/data", true}));
}
