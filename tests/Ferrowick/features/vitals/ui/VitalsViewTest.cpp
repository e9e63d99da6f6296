#include "Ferrowick/features/vitals/ui/VitalsView.h"

#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/features/vitals/ui/CoreBars.h"
#include "Ferrowick/features/vitals/ui/MetricCard.h"
#include "Ferrowick/features/vitals/ui/MetricGrid.h"
#include "Ferrowick/features/vitals/ui/VitalsWidgets.h"
#include "ScriptedTraffic.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QSet>

#include <gtest/gtest.h>

using VitalsFormat::Card;
using VitalsFormat::Tone;

namespace {

class VitalsViewTest : public SharedModelTest {
protected:
    void TearDown() override
    {
        for (const auto &t : traffics)
            EXPECT_TRUE(finishTraffic(t));
        model().get<VitalsStore>().ingest(Core::VitalsSample{}, Core::MemoryStats::zero);
        SharedModelTest::TearDown();
    }

    std::unique_ptr<VitalsView> page()
    {
        traffics << std::make_shared<ScriptedTraffic>();
        return std::make_unique<VitalsView>(model().get<VitalsStore>(), model().passes(), traffics.last());
    }

    QList<std::shared_ptr<ScriptedTraffic>> traffics;

    static Core::VitalsSample laptop()
    {
        Core::VitalsSample s;
        s.cpu = 0.5;
        s.perCore = {0.0, 0.5, 0.85, 0.95};
        s.gpu = 0.3;
        s.diskFree = 5;
        s.diskTotal = 100;
        s.battery = Core::BatteryInfo(64, false, false, 95, 120, 79, 35.0);
        s.thermal = Core::ThermalLevel::critical;
        return s;
    }
};

// The distinct left edges of the cards the grid shows: one per column.
int columnsShown(const VitalsView &view)
{
    QSet<int> lefts;
    for (const Card c : view.shownCards())
        lefts.insert(view.card(c)->x());
    return int(lefts.size());
}

} // namespace

TEST(VitalsView, PercentStringRoundsHalvesAwayFromZero)
{
    struct Row {
        double fraction;
        QString text;
    };
    TestTable::forEach<Row>({{0.423, "42%"}, {0.125, "13%"}, {0.994, "99%"}, {0, "0%"}, {1, "100%"}, {0.005, "1%"}},
                            [](const Row &r) { EXPECT_EQ(percentString(r.fraction), r.text); });
}

TEST(VitalsView, GridColumnsFollowTheWidth)
{
    struct Row {
        int width;
        int columns;
    };
    TestTable::forEach<Row>({{0, 1}, {320, 1}, {655, 1}, {656, 2}, {991, 2}, {992, 3}},
                            [](const Row &r) { EXPECT_EQ(MetricGrid::columnCount(r.width), r.columns); });
}

TEST_F(VitalsViewTest, LaysCardsOutInOneColumnAt655AndTwoAt656)
{
    auto view = page();
    for (const auto &[gridWidth, columns] : {std::pair{655, 1}, std::pair{656, 2}}) {
        view->resize(gridWidth + 40, 4000); // 20 points of padding each side, tall enough for no scroll bar
        view->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(view->grid()->width(), gridWidth);
        EXPECT_EQ(columnsShown(*view), columns) << gridWidth;
        EXPECT_GE(view->card(Card::cpu)->width(), MetricGrid::minColumnWidth);
    }
}

TEST_F(VitalsViewTest, BeforeTheFirstPassShowsZerosWithoutGpuOrBattery)
{
    auto view = page();
    EXPECT_EQ(view->shownCards(), (QList<Card>{Card::cpu, Card::memory, Card::network, Card::disk, Card::thermal}));
    EXPECT_EQ(view->card(Card::cpu)->subtitle(), "Load 0.00 \u00b7 0 cores");
    EXPECT_TRUE(view->coreBars()->values().isEmpty());
    EXPECT_EQ(view->thermalText()->tone(), Tone::secondary);
}

// The page is handed the memory as it is made: the figure is there before
// the page is shown, instead of rolling in over the zero it was built with.
// Later passes are drawn once, with the store's changes of the pass.
TEST_F(VitalsViewTest, TheFirstMemoryHandedIsDrawnAtOnce)
{
    auto view = page();
    Core::MemoryStats memory = Core::MemoryStats::zero;
    memory.total = 16ull << 30;
    memory.used = 4ull << 30;
    view->setMemory(memory);
    EXPECT_EQ(view->card(Card::memory)->value(), "25%");
    memory.used = 8ull << 30;
    view->setMemory(memory);
    EXPECT_EQ(view->card(Card::memory)->value(), "25%");
    QCoreApplication::processEvents();
    EXPECT_EQ(view->card(Card::memory)->value(), "50%");
}

// The first reading after start has no interval to measure the CPU over,
// and a machine without thermal sensors has no thermal state: both show a
// dash, never "0%" or "Nominal", and the chart starts with the first
// measured figure.
TEST_F(VitalsViewTest, AFigureNotMeasuredShowsADash)
{
    auto view = page();
    Core::VitalsSample first;
    first.perCore = {0, 0};
    model().get<VitalsStore>().ingest(first, Core::MemoryStats::zero);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->card(Card::cpu)->value(), "\u2014");
    EXPECT_EQ(view->card(Card::thermal)->value(), "\u2014");
    EXPECT_EQ(view->thermalText()->text(), "No thermal sensors found on this computer.");
    EXPECT_TRUE(model().get<VitalsStore>().cpu().elements().isEmpty());

    Core::VitalsSample second = first;
    second.cpu = 0.25;
    second.thermal = Core::ThermalLevel::nominal;
    model().get<VitalsStore>().ingest(second, Core::MemoryStats::zero);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->card(Card::cpu)->value(), "25%");
    EXPECT_EQ(view->card(Card::thermal)->value(), "Nominal");
    EXPECT_EQ(view->thermalText()->text(), "Running cool.");
    EXPECT_EQ(model().get<VitalsStore>().cpu().elements(), QList<double>{0.25});
}

TEST_F(VitalsViewTest, AReadingWithGpuAndBatteryAddsTheirCardsAndTheyGoAgain)
{
    auto view = page();
    model().get<VitalsStore>().ingest(laptop(), Core::MemoryStats::zero);
    QCoreApplication::processEvents(); // one redraw for the pass's signals
    EXPECT_EQ(view->shownCards(), (QList<Card>{Card::cpu, Card::memory, Card::gpu, Card::network, Card::disk,
                                               Card::battery, Card::thermal}));
    EXPECT_EQ(view->card(Card::gpu)->value(), "30%");
    EXPECT_EQ(view->card(Card::battery)->value(), "64%");
    EXPECT_EQ(view->card(Card::battery)->subtitle(), "1h 35m remaining");
    EXPECT_EQ(view->card(Card::battery)->symbol(), "battery.75");
    EXPECT_EQ(view->shownBatteryDetails(),
              (QList<VitalsFormat::DetailRow>{{"Health", "79%", Tone::orange},
                                              {"Cycles", "120", Tone::primary},
                                              {"Temperature", "35.0 \u00b0C", Tone::primary}}));
    EXPECT_EQ(view->coreBars()->values(), laptop().perCore);
    EXPECT_EQ(view->diskBar()->value(), 0.95);
    EXPECT_EQ(view->diskBar()->tone(), Tone::red);
    EXPECT_EQ(view->thermalText()->text(), VitalsFormat::thermalText(Core::ThermalLevel::serious));
    EXPECT_EQ(view->thermalText()->tone(), Tone::orange);

    model().get<VitalsStore>().ingest(Core::VitalsSample{}, Core::MemoryStats::zero);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->shownCards().size(), 5);
    EXPECT_TRUE(view->shownBatteryDetails().isEmpty());
}

// The window's backdrop shows through the page, as on every other page: the
// content under the cards paints nothing of its own.
TEST_F(VitalsViewTest, ThePageScrollsWithoutABackgroundOfItsOwn)
{
    auto view = page();
    const auto areas = view->findChildren<QScrollArea *>();
    ASSERT_EQ(areas.size(), 1);
    EXPECT_FALSE(areas[0]->viewport()->autoFillBackground());
    EXPECT_FALSE(areas[0]->widget()->autoFillBackground());
}

TEST(VitalsView, CoreBarsShareTheRowAndNeverVanish)
{
    const QList<QRectF> rects = CoreBars::barRects({0.0, 0.5, 1.0}, 62);
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0], QRectF(0, 16, 19.333333333333332, 2)); // an idle core keeps a 2-point bar
    EXPECT_EQ(rects[1].height(), 9);
    EXPECT_EQ(rects[2], QRectF(2 * (62 + 2) / 3.0, 0, 19.333333333333332, 18));
    EXPECT_TRUE(CoreBars::barRects({}, 100).isEmpty());
}
