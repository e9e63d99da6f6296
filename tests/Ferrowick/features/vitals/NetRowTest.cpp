/*
 * Checks how networkRows joins per-process rates, keyed by pid, with app groups into a list of
 * rows. A pid found in a group adds its rate to that group's row, while a pid in no group gets a
 * row keyed by "pid:" and its number. Rows come out busiest first, and ten apps are cut to eight.
 */
#include "Ferrowick/features/vitals/NetRow.h"

#include <gtest/gtest.h>

using Core::NetTop::Rate;

namespace {

Core::AppGroup group(const QString &name, QList<qint32> pids)
{
    Core::AppGroup g;
    g.key = QStringLiteral("/opt/") + name;
    g.name = name;
    g.pids = pids;
    // value(0) yields 0 for an empty pid list, where at(0) would assert.
    g.leaderPID = pids.value(0);
    return g;
}

QStringList keys(const QList<NetRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.key;
    return out;
}

} // namespace

TEST(NetRow, SumsTheProcessesOfOneApp)
{
    const QList<NetRow> rows = networkRows({{10, Rate{100, 0}}, {11, Rate{50, 25}}}, {group("Editor", {10, 11})});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].key, "/opt/Editor");
    ASSERT_TRUE(rows[0].group);
    EXPECT_EQ(rows[0].group->name, "Editor");
    EXPECT_EQ(rows[0].rate, (Rate{150, 25}));
}

TEST(NetRow, AProcessInNoGroupHasARowOfItsOwn)
{
    // Pid 4321 is ahead of Editor in both directions, 10 against 1 and 10 against 0, so its row
    // comes first.
    const QList<NetRow> rows = networkRows({{4321, Rate{10, 10}}, {10, Rate{1, 0}}}, {group("Editor", {10})});
    EXPECT_EQ(keys(rows), (QStringList{"pid:4321", "/opt/Editor"}));
    EXPECT_FALSE(rows[0].group);
}

TEST(NetRow, KeepsTheEightBusiestHighestFirst)
{
    QHash<qint32, Rate> rates;
    QList<Core::AppGroup> groups;
    for (int i = 0; i < 10; ++i) {
        groups << group(QStringLiteral("app%1").arg(i), {100 + i});
        rates.insert(100 + i, Rate{double(i), double(i)});
    }
    const QList<NetRow> rows = networkRows(rates, groups);
    EXPECT_EQ(keys(rows), (QStringList{"/opt/app9", "/opt/app8", "/opt/app7", "/opt/app6", "/opt/app5", "/opt/app4",
                                       "/opt/app3", "/opt/app2"}));
}

TEST(NetRow, APidInTwoGroupsBelongsToTheLaterOne)
{
    // Pid 7 gives one row, not one per group, so its rate is not counted twice.
    const QList<NetRow> rows = networkRows({{7, Rate{5, 5}}}, {group("First", {7}), group("Second", {7})});
    EXPECT_EQ(keys(rows), QStringList{"/opt/Second"});
    EXPECT_TRUE(networkRows({}, {group("First", {7})}).isEmpty());
}
