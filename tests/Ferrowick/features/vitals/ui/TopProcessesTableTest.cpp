/*
 * Checks the choice of rows, the number texts and the gauges of the process table. Most tests pass
 * hand-made groups straight to the static helpers. Two build a table, hand it groups through
 * setGroups and read the result from its child labels and gauges, the last one down to the pixels.
 * The gauges have two sources, energy if a row draws some and CPU otherwise, and the tests cover
 * both.
 */
#include "Ferrowick/features/vitals/ui/TopProcessesTable.h"

#include "Ferrowick/features/vitals/ui/EnergyGauge.h"
#include "Ferrowick/ui/SystemStyle.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

Core::AppGroup busy(const QString &name, double cpu, double energy = 0)
{
    Core::AppGroup g;
    g.key = name;
    g.name = name;
    g.cpuPercent = cpu;
    g.energyPerSecond = energy;
    return g;
}

QStringList names(const QList<Core::AppGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << g.name;
    return out;
}

} // namespace

TEST(TopProcessesTable, KeepsTheTenBusiestTiesInSnapshotOrder)
{
    QList<Core::AppGroup> groups;
    // Shares 50 down to 42 take nine of the ten places, so only one is left for the two groups at
    // 5. The idle group's energy of 50 does not earn it a row, as CPU decides the order.
    for (int i = 0; i < 9; ++i)
        groups << busy(QStringLiteral("g%1").arg(i), 50 - i);
    groups << busy("tieA", 5) << busy("tieB", 5) << busy("idle", 0, 50);
    const QList<Core::AppGroup> rows = TopProcessesTable::rows(groups);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.last().name, "tieA"); // the later of two equal shares is the one left out
    EXPECT_FALSE(names(rows).contains("idle"));
    // The gauge scale comes from the rows shown, not from every group.
    EXPECT_EQ(TopProcessesTable::energyScale(rows), 1.0);
    // Only tieA, tieB and idle remain here, so idle gets a row even at 0% CPU and its energy sets
    // the scale.
    EXPECT_EQ(TopProcessesTable::energyScale(TopProcessesTable::rows(groups.mid(9))), 50.0);
}

TEST(TopProcessesTable, SmallEnergiesAreNotMagnified)
{
    EXPECT_EQ(TopProcessesTable::energyScale({busy("a", 1, 0.4), busy("b", 1, 0.2)}), 1.0);
    EXPECT_EQ(TopProcessesTable::energyScale({busy("a", 1, 50), busy("b", 1, 25), busy("c", 1, 10)}), 50.0);
    EXPECT_EQ(TopProcessesTable::energyScale({}), 1.0);
    EXPECT_EQ(TopProcessesTable::cpuText(12.345), "12.3%");
    EXPECT_EQ(TopProcessesTable::cpuText(0), "0.0%");
    EXPECT_EQ(TopProcessesTable::cpuText(12.25), "12.2%"); // ties to the even digit
}

TEST(TopProcessesTable, ShowsOnlyItsTitleWithoutGroupsAndFollowsTheGroups)
{
    TopProcessesTable table;
    EXPECT_TRUE(table.shownRows().isEmpty());
    EXPECT_EQ(table.findChildren<QLabel *>().size(), 1); // the title alone

    QList<Core::AppGroup> groups{busy("Editor", 12.5), busy("Shell", 40)};
    // The suffix matters: 3 shifted by 30 bits does not fit a 32-bit int. Units are powers of
    // 1024, so this reads as 3 GB.
    groups[0].footprint = 3ull << 30;
    table.setGroups(groups);
    EXPECT_EQ(names(table.shownRows()), (QStringList{"Shell", "Editor"}));
    QStringList texts;
    for (const QLabel *l : table.findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("12.5%"));
    EXPECT_TRUE(texts.contains("3 GB"));
    // Energy is not measured here: the gauges show CPU against the busiest
    // row, and say so.
    QList<double> shares;
    for (const EnergyGauge *g : table.findChildren<EnergyGauge *>()) {
        shares << g->share();
        EXPECT_EQ(g->toolTip(), "Relative CPU use");
    }
    // Gauges come in row order: Shell is the busiest at 40 / 40, Editor has 12.5 / 40 = 0.3125.
    EXPECT_EQ(shares, (QList<double>{1.0, 12.5 / 40}));
}

TEST(TopProcessesTable, GaugesShowEnergyWhereMeasuredElseCpu)
{
    using Shares = QList<double>;
    // Energy wherever any row draws some, as the scale says.
    EXPECT_EQ(TopProcessesTable::gaugeShares({busy("a", 50, 20), busy("b", 30, 0), busy("c", 5, 40)}),
              (Shares{0.5, 0.0, 1.0}));
    // Energy below 1 is divided by 1, not by itself, and the CPU share of 50 plays no part.
    EXPECT_EQ(TopProcessesTable::gaugeShares({busy("a", 50, 0.5)}), Shares{0.5});
    // No energy at all: CPU against the busiest, small shares not magnified.
    EXPECT_EQ(TopProcessesTable::gaugeShares({busy("a", 200), busy("b", 50), busy("c", 0)}), (Shares{1.0, 0.25, 0.0}));
    EXPECT_EQ(TopProcessesTable::gaugeShares({busy("a", 0.5), busy("b", 0.25)}), (Shares{0.5, 0.25}));
    EXPECT_TRUE(TopProcessesTable::gaugeShares({}).isEmpty());
}

TEST(TopProcessesTable, TheGaugeColumnShowsCpuUse)
{
    TopProcessesTable table;
    // A lone row is its own maximum, 30 / 30, so its gauge should be full.
    table.setGroups({busy("Editor", 30)});
    const QList<EnergyGauge *> gauges = table.findChildren<EnergyGauge *>();
    ASSERT_EQ(gauges.size(), 1);
    const QImage image = gauges[0]->grab().toImage();
    int filled = 0;
    const QColor fill = SystemStyle::colour(SystemStyle::Colour::yellow, gauges[0]->palette());
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        // The three channel differences are added up, so a pixel slightly off the fill colour
        // still counts.
        if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) < 40)
            ++filled;
    }
    EXPECT_GT(filled, image.width() / 2);
}
