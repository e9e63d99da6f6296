#include "Ferrowick/features/clean/ui/CleanCommands.h"
#include "Ferrowick/shell/FeatureCatalog.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/features/clean/CleanStore.h"
#include "Platform/files/Paths.h"
#include "Platform/support/FileTrees.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using Mode = CleanStore::Mode;

namespace {

class CleanCommands : public SharedModelTest {
protected:
    void TearDown() override
    {
        model().get<CleanStore>().cancelScan();
        Pools::utility()->waitForDone();
        Pools::user()->waitForDone();
        QCoreApplication::processEvents();
        model().get<CleanStore>().clearMeasurements();
        model().get<CleanStore>().setMode(Mode::caches);
        SharedModelTest::TearDown();
    }
    const PaletteCommand *find(const QList<PaletteCommand> &list, const QString &id)
    {
        for (const auto &c : list) {
            if (c.id == id)
                return &c;
        }
        return nullptr;
    }
    bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); }
};

} // namespace

TEST_F(CleanCommands, MeasureThenEachToolInOrder)
{
    const auto list = cleanPaletteCommands(model(), sharedWindowState());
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
    find(cleanPaletteCommands(model(), sharedWindowState()), "cleanmode.Large Files")->perform();
    EXPECT_EQ(sharedWindowState().selection(), Section::clean);
    EXPECT_EQ(model().get<CleanStore>().mode(), Mode::large);
    EXPECT_EQ(model().get<CleanStore>().busy(), Mode::large);
    model().get<CleanStore>().cancelScan();

    find(cleanPaletteCommands(model(), sharedWindowState()), "cleanmode.Storage Map")->perform();
    EXPECT_EQ(model().get<CleanStore>().mode(), Mode::storage);
    EXPECT_EQ(model().get<CleanStore>().busy(), std::nullopt);
}

TEST_F(CleanCommands, AMeasuredCacheWithBytesCanBeMovedAndTheOutcomeIsReported)
{
    const QString home = Platform::Paths::fromEnvironment().home;
    FileTrees::file(home + "/.npm/_cacache/content", 5000, "n");
    CleanStore &clean = model().get<CleanStore>();
    sharedWindowState().setSelection(Section::overview);
    find(cleanPaletteCommands(model(), sharedWindowState()), "clean.measure")->perform();
    EXPECT_EQ(sharedWindowState().selection(), Section::clean);
    ASSERT_TRUE(waitUntil([&] { return clean.measuring().isEmpty() && !clean.measurements().isEmpty(); }));

    const auto list = cleanPaletteCommands(model(), sharedWindowState());
    const PaletteCommand *npm = find(list, "clean.npm");
    ASSERT_TRUE(npm);
    EXPECT_EQ(npm->title, "Move npm to Trash");
    EXPECT_EQ(npm->subtitle, "8 KB");
    EXPECT_TRUE(npm->destructive);
    EXPECT_FALSE(find(list, "clean.yarn")); // nothing measured there
    EXPECT_EQ(npm - list.constData(), 1);   // right after "measure", in catalog order

    clean.setLastResult(std::nullopt, false);
    npm->perform();
    ASSERT_TRUE(waitUntil([&] { return clean.lastResult().has_value() && clean.measuring().isEmpty(); }));
    EXPECT_EQ(*clean.lastResult(), "Moved 1 item (8 KB) to the Trash. Empty the Trash to free the space.");
    EXPECT_FALSE(QFileInfo::exists(home + "/.npm/_cacache/content"));
    EXPECT_FALSE(find(cleanPaletteCommands(model(), sharedWindowState()), "clean.npm"));
}
