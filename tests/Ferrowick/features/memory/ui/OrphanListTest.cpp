/*
 * Checks the orphan list's wording, its quit buttons and how its rows follow new snapshots.
 * Orphans are built by a local helper, and kills go to a callback that records the targets. Rows
 * are looked up by position or by pid.
 */
#include "Ferrowick/features/memory/ui/OrphanList.h"
#include "Core/ByteCount.h"
#include "Core/Toolchain.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "common/Table.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The start time is 5000 plus the pid, so pid 7 starts at 5007 and a target with the wrong start
// shows up.
Core::Orphan orphan(qint32 pid, QStringList args, std::optional<QString> cwd, std::optional<quint64> footprint)
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = "node";
    o.process.path = "/usr/bin/node";
    o.process.arguments = args;
    o.process.cwd = cwd;
    o.process.footprint = footprint;
    o.process.startTime = Core::Date{5000.0 + pid};
    o.leftBy = "Terminal";
    return o;
}

} // namespace

TEST(OrphanList, Texts)
{
    EXPECT_EQ(OrphanList::headerText(1), "1 process outlived whatever started it");
    EXPECT_EQ(OrphanList::headerText(3), "3 processes outlived whatever started them");

    const Core::Orphan five = orphan(7, {"/usr/bin/node", "a", "b", "c", "d", "e"}, "/home/u/app", 100);
    const QString label = Core::Toolchain::label(five.process);
    // The program path is skipped and three of the five remaining arguments are shown.
    EXPECT_EQ(OrphanList::commandLine(five), label + " \u00B7 a b c");
    EXPECT_EQ(OrphanList::originLine(five), "Left by Terminal \u00B7 /home/u/app \u00B7 PID 7");
    const Core::Orphan bare = orphan(8, {"/usr/bin/node"}, std::nullopt, std::nullopt);
    // Without a working folder the executable's path takes its place.
    EXPECT_EQ(OrphanList::originLine(bare), "Left by Terminal \u00B7 /usr/bin/node \u00B7 PID 8");

    OrphanList list({five, bare});
    EXPECT_EQ(list.header()->text(), "2 processes outlived whatever started them");
    EXPECT_EQ(list.rowLines(8).value(2), Core::ByteCount::memory(0)); // no footprint reads as zero
    EXPECT_TRUE(list.emptyView()->isHidden());
}

TEST(OrphanList, QuitsTheProcessesTheSnapshotSaw)
{
    const Core::Orphan a = orphan(7, {}, std::nullopt, 1), b = orphan(9, {}, std::nullopt, 2);
    OrphanList list({a, b});
    QList<QList<ProcessControl::Target>> kills;
    list.setKill([&](const QList<ProcessControl::Target> &t) { kills << t; });
    list.quitAllButton()->click();
    list.quitButton(9)->click();
    ASSERT_EQ(kills.size(), 2);
    // One call carries both targets, in list order, with their start times.
    EXPECT_EQ(kills[0], (QList<ProcessControl::Target>{{7, Core::Date{5007}}, {9, Core::Date{5009}}}));
    EXPECT_EQ(kills[1], (QList<ProcessControl::Target>{{9, Core::Date{5009}}}));
}

TEST(OrphanList, RowsStayAcrossPassesInSnapshotOrder)
{
    Core::Orphan a = orphan(7, {}, std::nullopt, 1), b = orphan(9, {}, std::nullopt, 2);
    OrphanList list({a, b});
    QWidget *rowB = list.rows().value(1);
    a.process.footprint = 5000;
    list.setOrphans({b, a});
    // The row widget for pid 9 has moved to the front instead of being made again, while pid 7
    // shows its new footprint.
    EXPECT_EQ(list.rows().value(0), rowB);
    EXPECT_EQ(list.rowLines(7).value(2), Core::ByteCount::memory(5000));
    list.setOrphans({});
    EXPECT_TRUE(list.rows().isEmpty());
    EXPECT_FALSE(list.emptyView()->isHidden());
}
