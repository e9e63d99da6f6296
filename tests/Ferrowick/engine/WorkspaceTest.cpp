#include "Ferrowick/engine/Workspace.h"

#include <QSignalSpy>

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
