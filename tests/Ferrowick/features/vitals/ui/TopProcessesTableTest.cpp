#include "Ferrowick/features/vitals/ui/TopProcessesTable.h"

#include "Ferrowick/features/vitals/ui/EnergyGauge.h"
#include "SharedModel.h"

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

class TopProcessesTableTest : public SharedModelTest {};

} // namespace

TEST(TopProcessesTable, KeepsTheTenBusiestTiesInSnapshotOrder)
{
    QList<Core::AppGroup> groups;
    for (int i = 0; i < 9; ++i)
        groups << busy(QStringLiteral("g%1").arg(i), 50 - i);
    groups << busy("tieA", 5) << busy("tieB", 5) << busy("idle", 0, 50);
    const QList<Core::AppGroup> rows = TopProcessesTable::rows(groups);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.last().name, "tieA"); // the later of two equal shares is the one left out
    EXPECT_FALSE(names(rows).contains("idle"));
    // The gauge scale comes from the rows shown, not from every group.
    EXPECT_EQ(TopProcessesTable::energyScale(rows), 1.0);
    EXPECT_EQ(TopProcessesTable::energyScale(TopProcessesTable::rows(groups.mid(9))), 50.0);
}

TEST(TopProcessesTable, SmallEnergiesAreNotMagnified)
{
    EXPECT_EQ(TopProcessesTable::energyScale({busy("a", 1, 0.4), busy("b", 1, 0.2)}), 1.0);
    EXPECT_EQ(TopProcessesTable::energyScale({busy("a", 1, 50), busy("b", 1, 25), busy("c", 1, 10)}), 50.0);
    EXPECT_EQ(TopProcessesTable::energyScale({}), 1.0);
    EXPECT_EQ(TopProcessesTable::cpuText(12.345), "12.3%");
    EXPECT_EQ(TopProcessesTable::cpuText(0), "0.0%");
}

TEST_F(TopProcessesTableTest, ShowsOnlyItsTitleWithoutGroupsAndFollowsTheSnapshot)
{
    TopProcessesTable table(model());
    EXPECT_TRUE(table.shownRows().isEmpty());
    EXPECT_EQ(table.findChildren<QLabel *>().size(), 1); // the title alone

    Snapshot s = model().snapshot();
    s.groups << busy("Editor", 12.5) << busy("Shell", 40);
    s.groups[0].footprint = 3ull << 30;
    model().setSnapshot(s);
    EXPECT_EQ(names(table.shownRows()), (QStringList{"Shell", "Editor"}));
    QStringList texts;
    for (const QLabel *l : table.findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("12.5%"));
    EXPECT_TRUE(texts.contains("3 GB"));
    // Energy is not measured here: every gauge stands empty.
    for (const EnergyGauge *g : table.findChildren<EnergyGauge *>())
        EXPECT_EQ(g->share(), 0.0);
}
