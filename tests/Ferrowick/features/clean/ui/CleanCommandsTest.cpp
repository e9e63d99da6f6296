/*
 * Checks the clean feature's palette commands from the outside: what is listed, what each one does
 * to the window and the stores, and how a measured cache adds a command of its own. The tests take
 * the list the way the palette does, run an entry's action, and then read the shared model and
 * window state. Because those are shared between tests, the teardown has to bring them back to a
 * resting state. Work that runs on the pools is waited for with a timed condition.
 */
#include "Ferrowick/features/clean/ui/CleanCommands.h"
#include "Ferrowick/features/clean/ui/CleanFeature.h"
#include "Ferrowick/shell/FeatureCatalog.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/features/clean/CleanStores.h"
#include "Platform/files/Paths.h"
#include "Platform/support/FileTrees.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using Mode = CleanSection::Mode;

namespace {

class CleanCommands : public SharedModelTest {
protected:
    void TearDown() override
    {
        // The order matters: the scan is cancelled first so the pools can drain, then the events
        // they posted are delivered, and only then are measurements and mode reset. Resetting
        // earlier would let a late result land in the state the next test starts from.
        cleanStoresOf(model()).section.cancelScan();
        Pools::utility()->waitForDone();
        Pools::user()->waitForDone();
        QCoreApplication::processEvents();
        cleanStoresOf(model()).caches.clearMeasurements();
        cleanStoresOf(model()).section.setMode(Mode::caches);
        SharedModelTest::TearDown();
    }
    // Returns a pointer into the given list, or null when the id is absent. With a temporary list
    // it is good only until the end of that full expression, which is why callers either chain the
    // call or keep the list in a local.
    const PaletteCommand *find(const QList<PaletteCommand> &list, const QString &id)
    {
        for (const auto &c : list) {
            if (c.id == id)
                return &c;
        }
        return nullptr;
    }
    // The commands as the palette asks the feature for them.
    QList<PaletteCommand> commands()
    {
        return cleanFeatureUi().palette.value(0).commands(model(), sharedWindowState());
    }
    bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); }
};

} // namespace

TEST_F(CleanCommands, MeasureThenEachToolInOrder)
{
    const auto list = commands();
    QStringList ids, titles;
    for (const auto &c : list) {
        ids << c.id;
        titles << c.title;
        EXPECT_EQ(c.group, "Clean");
    }
    EXPECT_EQ(ids, (QStringList{"clean.measure", "cleanmode.Large Files", "cleanmode.Duplicates",
                                "cleanmode.Old Downloads", "cleanmode.Leftovers", "cleanmode.Startup",
                                "cleanmode.Storage Map", "cleanmode.Uninstaller"}));
    EXPECT_EQ(titles, (QStringList{"Measure Dev Caches", "Find Large Files", "Find Duplicates", "Find Old Downloads",
                                   "Find Leftovers", "Show Startup Items", "Open Storage Map", "Open Uninstaller"}));
    EXPECT_EQ(list[0].symbol, model().get<FeatureCatalog>().page(Section::clean)->symbol);
}

TEST_F(CleanCommands, ToolsOpenTheCleanPageAndStartTheirScan)
{
    find(commands(), "cleanmode.Large Files")->perform();
    EXPECT_EQ(sharedWindowState().selection(), Section::clean);
    EXPECT_EQ(cleanStoresOf(model()).section.mode(), Mode::large);
    // No event is processed between the command and this check, so the scan must count as running
    // as soon as the action returns.
    EXPECT_EQ(cleanStoresOf(model()).section.busy(), Mode::large);
    cleanStoresOf(model()).section.cancelScan();

    find(commands(), "cleanmode.Storage Map")->perform();
    EXPECT_EQ(cleanStoresOf(model()).section.mode(), Mode::storage);
    EXPECT_EQ(cleanStoresOf(model()).section.busy(), std::nullopt);
}

TEST_F(CleanCommands, AMeasuredCacheWithBytesCanBeMovedAndTheOutcomeIsReported)
{
    const QString home = Platform::Paths::fromEnvironment().home;
    // The 5000 bytes show as 8 KB below, which fits space counted in whole 4096-byte blocks: two
    // blocks, 8192 bytes.
    FileTrees::file(home + "/.npm/_cacache/content", 5000, "n");
    CachesStore &clean = model().get<CachesStore>();
    CleanSection &section = model().get<CleanSection>();
    sharedWindowState().setSelection(Section::overview);
    find(commands(), "clean.measure")->perform();
    EXPECT_EQ(sharedWindowState().selection(), Section::clean);
    // Nothing being measured is also true before a measurement starts, so the wait asks for
    // results as well.
    ASSERT_TRUE(waitUntil([&] { return clean.measuring().isEmpty() && !clean.measurements().isEmpty(); }));

    const auto list = commands();
    const PaletteCommand *npm = find(list, "clean.npm");
    ASSERT_TRUE(npm);
    EXPECT_EQ(npm->title, "Move npm to Trash");
    EXPECT_EQ(npm->subtitle, "8 KB");
    EXPECT_TRUE(npm->destructive);
    EXPECT_FALSE(find(list, "clean.yarn")); // nothing measured there
    // Both pointers must come from the same list for this subtraction to give an index.
    EXPECT_EQ(npm - list.constData(), 1);   // right after "measure", in catalog order

    // Cleared first, so the wait below can only be ended by the result of this move.
    section.setLastResult(std::nullopt, false);
    npm->perform();
    ASSERT_TRUE(waitUntil([&] { return section.lastResult().has_value() && clean.measuring().isEmpty(); }));
    EXPECT_EQ(*section.lastResult(), "Moved 1 item (8 KB) to the Trash. Empty the Trash to free the space.");
    EXPECT_FALSE(QFileInfo::exists(home + "/.npm/_cacache/content"));
    // The list is asked for again because the earlier one still holds the npm entry.
    EXPECT_FALSE(find(commands(), "clean.npm"));
}
