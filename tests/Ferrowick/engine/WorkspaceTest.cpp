#include "Ferrowick/engine/Workspace.h"

#include <QSignalSpy>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

Platform::ProcTable::Process row(qint32 pid, quint64 startTicks, const QString &cgroup, quint32 uid = 1000)
{
    Platform::ProcTable::Process p;
    p.pid = pid;
    p.uid = uid;
    p.startTicks = startTicks;
    p.exePath = QStringLiteral("/usr/bin/tool");
    p.cgroup = cgroup;
    return p;
}

QString scope(int n) { return QStringLiteral("/user.slice/app-org.example.Editor-%1.scope").arg(n); }

} // namespace

// Pass after pass over the same table nothing launches or ends; a new
// application process, one that ends, or one moved into or out of an
// application's cgroup is seen on the pass it happens, with its own start.
TEST(Workspace, FollowsApplicationsPassAfterPass)
{
    const auto index = Platform::DesktopApps::Index::fromEntries(
        {Platform::DesktopApps::Entry{"org.example.Editor", "Editor", {}, {"/usr/bin/editor"}, {}, {}, {}}});
    Workspace ws(index);
    QSignalSpy launched(&ws, &Workspace::didLaunchApplication);
    QSignalSpy ended(&ws, &Workspace::didTerminateApplication);
    const auto pids = [&] {
        QList<QPair<qint32, quint64>> out;
        for (const auto &a : ws.runningApplications())
            out << qMakePair(a.pid, a.startTicks);
        return out;
    };

    QList<Platform::ProcTable::Process> table{row(10, 100, scope(1)), row(11, 110, "/user.slice/session-1.scope"),
                                              row(12, 120, scope(2), 0)};
    ws.update(table, 1000, std::nullopt);
    EXPECT_EQ(pids(), (QList<QPair<qint32, quint64>>{{10, 100}}));
    EXPECT_EQ(launched.count(), 1);

    ws.update(table, 1000, std::nullopt);
    EXPECT_EQ(launched.count(), 1);
    EXPECT_EQ(ended.count(), 0);

    table[1].cgroup = scope(3); // moved into the application's cgroup
    ws.update(table, 1000, std::nullopt);
    EXPECT_EQ(pids(), (QList<QPair<qint32, quint64>>{{10, 100}, {11, 110}}));
    EXPECT_EQ(launched.count(), 2);

    table[0].startTicks = 150; // the pid taken by a new process of the application
    ws.update(table, 1000, std::nullopt);
    EXPECT_EQ(pids(), (QList<QPair<qint32, quint64>>{{10, 150}, {11, 110}}));
    EXPECT_EQ(launched.count(), 3);
    EXPECT_EQ(ended.count(), 1);

    table[1].cgroup = "/user.slice/session-1.scope"; // moved out again: no application any more
    ws.update(table, 1000, std::nullopt);
    EXPECT_EQ(pids(), (QList<QPair<qint32, quint64>>{{10, 150}}));
    EXPECT_EQ(ended.count(), 2);

    table[1].cgroup = scope(3);
    table.removeAt(0);
    ws.update(table, 1000, std::nullopt);
    EXPECT_EQ(pids(), (QList<QPair<qint32, quint64>>{{11, 110}}));
    EXPECT_EQ(ended.count(), 3);
}

// A table that changes only in processes with no part in the applications
// keeps the applications worked out before; any other change works them out
// again. Pass after pass through churn, the tracker answers exactly as a
// fresh one that reads the whole table.
TEST(Workspace, TrackerFollowsChurnAsAFullReadDoes)
{
    const auto index = Platform::DesktopApps::Index::fromEntries(
        {Platform::DesktopApps::Entry{"org.example.Editor", "Editor", {}, {"editor"}, "/usr/bin/editor", {}, {}}});
    Workspace ws(index);
    const QString session = QStringLiteral("/user.slice/session-1.scope");
    const auto editor = [](Platform::ProcTable::Process p) {
        p.exePath = QStringLiteral("/usr/bin/editor");
        return p;
    };
    QList<Platform::ProcTable::Process> table{
        row(10, 100, scope(1)), row(11, 105, scope(1)), editor(row(20, 200, session)), row(30, 300, session),
        row(31, 310, session),  row(32, 320, session),  row(40, 400, session, 0)};
    const auto find = [&](qint32 pid) {
        return std::find_if(table.begin(), table.end(), [pid](const auto &p) { return p.pid == pid; });
    };
    struct Step {
        const char *name;
        std::function<void()> change;
    };
    const QList<Step> steps{
        {"first table", [] {}},
        {"a bystander comes and one goes",
         [&] {
             table.insert(6, row(33, 330, session));
             table.erase(find(31));
         }},
        {"a bystander's pid taken by the editor's program", [&] { *find(32) = editor(row(32, 321, session)); }},
        {"the unit's leader ends", [&] { table.erase(find(10)); }},
        {"a new process of the unit started earlier by its ticks", [&] { table.insert(0, row(5, 90, scope(1))); }},
        {"a bystander moves into an application's unit", [&] { find(30)->cgroup = scope(2); }},
        {"the editor's program execs a tool", [&] { find(20)->exePath = QStringLiteral("/usr/bin/tool"); }},
        {"another account's process changes", [&] { *find(40) = editor(row(40, 401, scope(4), 0)); }},
        {"bystanders come out of pid order", [&] { table << row(7, 700, session) << row(6, 600, session); }},
        {"the table in order again, a bystander gone",
         [&] {
             table.erase(find(7));
             std::sort(table.begin(), table.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });
         }},
    };
    Workspace::Tracker tracker(ws);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        Workspace::Tracker fresh(ws);
        EXPECT_EQ(tracker.track(table, 1000, 11).running, fresh.track(table, 1000, 11).running);
    }
}
