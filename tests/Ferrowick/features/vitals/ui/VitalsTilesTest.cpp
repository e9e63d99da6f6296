/*
 * Checks the dashboard tiles for CPU, GPU, network and disk: the static table and text formatting
 * on plain samples first, then live widgets over a store. A reading enters through the store's
 * ingest, and the tiles redraw on a later turn of the event loop, so a test has to process events
 * before it looks at labels or paint counts. The widget tests share one model and one window
 * state, which is why they compare the end of a history or pick a value that differs from the
 * latest.
 */
#include "Ferrowick/features/vitals/ui/VitalsTiles.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/features/vitals/ui/VitalsFeature.h"
#include "Ferrowick/ui/Sparkline.h"
#include "PaintCounter.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {
constexpr quint64 GiB = 1024ull * 1024 * 1024;
} // namespace

TEST(VitalsTiles, TileTableAndValues)
{
    const auto &tiles = VitalsTiles::tiles();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0].title, "CPU");
    EXPECT_EQ(tiles[0].maxValue, 1.0);
    EXPECT_EQ(tiles[1].title, "GPU");
    EXPECT_EQ(tiles[1].maxValue, 1.0);
    EXPECT_EQ(tiles[2].title, "Network");
    EXPECT_EQ(tiles[2].maxValue, std::nullopt);
    EXPECT_EQ(tiles[3].title, "Disk");
    EXPECT_EQ(tiles[3].section, Section::clean);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tiles[i].section, Section::vitals);

    Core::VitalsSample v;
    v.cpu = 0.423;
    // 1572864 is 1.5 times 1024 times 1024, so the network tile reads "1.5 MB/s".
    v.netInPerSec = 1572864.9; // truncated to whole bytes first
    v.diskFree = 100 * GiB;
    EXPECT_EQ(VitalsTiles::tileValue(VitalsTiles::cpuTile, v), "42%");
    EXPECT_EQ(VitalsTiles::tileValue(VitalsTiles::gpuTile, v), "\u2014");
    v.gpu = 0.125;
    // 0.125 is 12.5 percent, and the half rounds up to 13.
    EXPECT_EQ(VitalsTiles::tileValue(VitalsTiles::gpuTile, v), "13%");
    EXPECT_EQ(VitalsTiles::tileValue(VitalsTiles::networkTile, v), "1.5 MB/s");
    EXPECT_EQ(VitalsTiles::tileValue(VitalsTiles::diskTile, v), "100 GB free");
}

TEST(VitalsTiles, ShowTheVitalsAndOpenTheirPages)
{
    AppModel &model = freshSharedModel();
    VitalsStore &vitals = model.get<VitalsStore>();
    Core::VitalsSample a;
    a.cpu = 0.25;
    a.netInPerSec = 2048;
    a.diskWritePerSec = 10;
    Core::VitalsSample b = a;
    b.cpu = 0.5;
    b.diskWritePerSec = 30;
    // Both readings go in before the tiles exist, so the first labels can be checked without
    // running the event loop.
    vitals.ingest(a, Core::MemoryStats::zero);
    vitals.ingest(b, Core::MemoryStats::zero);
    // As the overview makes it.
    const std::unique_ptr<QWidget> made(vitalsFeatureUi().cards.value(0).make(model, sharedWindowState()));
    auto &tiles = *qobject_cast<VitalsTiles *>(made.get());

    EXPECT_EQ(tiles.tileValueLabel(VitalsTiles::cpuTile)->text(), "50%");
    EXPECT_EQ(tiles.tileValueLabel(VitalsTiles::gpuTile)->text(), "\u2014");
    EXPECT_EQ(tiles.tileValueLabel(VitalsTiles::networkTile)->text(), "2 KB/s");
    const QList<double> cpu = tiles.tileSparkline(VitalsTiles::cpuTile)->values();
    // Comparing just the last two values keeps the check independent of how many the history holds
    // before them.
    EXPECT_EQ(cpu.mid(cpu.size() - 2), (QList<double>{0.25, 0.5}));
    EXPECT_EQ(tiles.tileSparkline(VitalsTiles::cpuTile)->maxValue(), 1.0);
    EXPECT_EQ(tiles.tileSparkline(VitalsTiles::diskTile)->values(), vitals.diskWrite().elements());
    EXPECT_EQ(tiles.tileSparkline(VitalsTiles::diskTile)->maxValue(), std::nullopt);
    // No GPU reading: the dash, and the sparkline still draws the GPU history.
    EXPECT_EQ(tiles.tileSparkline(VitalsTiles::gpuTile)->values(), vitals.gpu().elements());

    // One reading changes five series: the tiles draw it once, on the next
    // turn of the event loop.
    Core::VitalsSample c = b;
    c.cpu = 0.75;
    vitals.ingest(c, Core::MemoryStats::zero);
    // Still the old figure: ingest has returned, but the redraw is waiting for the event loop. A
    // tile that redrew inside ingest would fail here.
    EXPECT_EQ(tiles.tileValueLabel(VitalsTiles::cpuTile)->text(), "50%");
    QCoreApplication::processEvents();
    EXPECT_EQ(tiles.tileValueLabel(VitalsTiles::cpuTile)->text(), "75%");

    tiles.tileButton(VitalsTiles::diskTile)->click();
    EXPECT_EQ(sharedWindowState().selection(), Section::clean);
    for (auto tile : {VitalsTiles::cpuTile, VitalsTiles::gpuTile, VitalsTiles::networkTile}) {
        // Moves the selection away first. Without this, the second and third clicks would pass
        // even if they did nothing, since the click before them had already selected vitals.
        sharedWindowState().setSelection(Section::overview);
        tiles.tileButton(tile)->click();
        EXPECT_EQ(sharedWindowState().selection(), Section::vitals);
    }
}

TEST(VitalsTiles, ColumnsAdaptToTheWidth)
{
    AppModel &model = freshSharedModel();
    VitalsTiles tiles(model.get<VitalsStore>(), [](Section) {});
    struct Row {
        int width, columns;
    };
    // The widths fit tiles of 200 points with gaps of 14: two need 2 * 200 + 14 = 414, four need 4
    // * 200 + 3 * 14 = 842. Below 200 there is still one column, and 2000 gives nine, so the count
    // is not capped at the four tiles.
    for (const Row &r : {Row{199, 1}, Row{413, 1}, Row{414, 2}, Row{842, 4}, Row{2000, 9}})
        EXPECT_EQ(tiles.columns(r.width), r.columns) << r.width;
    // Four tiles in two rows at 500 points, one row at 900.
    EXPECT_GT(tiles.heightForWidth(500), tiles.heightForWidth(900));
}

// A pass that leaves a tile's figure and history as they were repaints
// nothing of that tile.
TEST(VitalsTiles, AnUnchangedTileIsNotRepainted)
{
    AppModel &model = freshSharedModel();
    VitalsStore &vitals = model.get<VitalsStore>();
    VitalsTiles tiles(model.get<VitalsStore>(), [](Section) {});
    tiles.resize(900, 120);
    tiles.show();
    // Settled: shown, laid out and painted once.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tiles));
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) // the redraw, then the paint it asks for
            QCoreApplication::processEvents();
    };
    settle();

    // The counters are attached after the window has settled, so the first paints are not in their
    // counts.
    PaintCounter cpuValue(tiles.tileValueLabel(VitalsTiles::cpuTile));
    PaintCounter cpuLine(tiles.tileSparkline(VitalsTiles::cpuTile));
    PaintCounter gpuValue(tiles.tileValueLabel(VitalsTiles::gpuTile));
    PaintCounter gpuLine(tiles.tileSparkline(VitalsTiles::gpuTile));
    tiles.refresh(); // the same values again
    // Lets a paint that was asked for arrive; a zero count read straight after refresh would prove
    // nothing.
    settle();
    EXPECT_EQ(cpuValue.count + cpuLine.count + gpuValue.count + gpuLine.count, 0);

    // A reading without a GPU figure changes the CPU tile only.
    Core::VitalsSample sample = vitals.latest();
    // The figure has to differ from the latest one, or the CPU tile would have nothing to repaint:
    // a latest value of 0.6 gives 0.7, and other values give 0.6.
    sample.cpu = vitals.latest().cpu == 0.6 ? 0.7 : 0.6;
    sample.gpu.reset();
    vitals.ingest(sample, Core::MemoryStats::zero);
    settle();
    EXPECT_GT(cpuValue.count, 0);
    EXPECT_GT(cpuLine.count, 0);
    EXPECT_EQ(gpuValue.count + gpuLine.count, 0);
}
