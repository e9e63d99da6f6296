/*
 * Calls the store's row builder with hand-made processes, groups, listeners, project trees and
 * container names, with no application model behind it. The table test runs each case twice, with
 * system ports shown and then hidden, and ties the row's flag to whether the row survives. The
 * field test gives clashing inputs to show which one wins, and the last test supplies everything
 * except a listener.
 */
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "common/Table.h"

#include <gtest/gtest.h>

namespace {

Core::ProcessSample process(qint32 pid, const QString &path, std::optional<QString> bundleRoot = {})
{
    Core::ProcessSample p;
    p.pid = pid;
    p.path = path;
    // The name is the last path segment: "/usr/libexec/colord" gives "colord".
    p.name = path.section(u'/', -1);
    p.arguments = Core::ArgumentArea(QStringList{path});
    p.bundleRoot = bundleRoot;
    return p;
}

Core::AppGroup group(const QString &name, QList<qint32> pids, std::optional<QString> bundleID = {})
{
    Core::AppGroup g;
    g.key = "/opt/" + name;
    g.name = name;
    g.pids = pids;
    g.bundleID = bundleID;
    return g;
}

} // namespace

// Which listeners count as the system's or a desktop application's, and so
// stay hidden until system ports are shown.
TEST(LocalhostRows, SystemRule)
{
    struct Case {
        const char *name;
        quint16 port;
        std::optional<Core::ProcessSample> process;
        std::optional<Core::AppGroup> group;
        bool isSystem;
    };
    // The bundle root is what makes a sample a desktop application's: /opt/chat/chat on port 45000
    // counts as system, yet a bundled process on 5432 does not, nor does a node binary inside
    // /opt/editor. A known port does not help a daemon under /usr/sbin: sshd on 22 stays system.
    TestTable::forEach<Case>(
        {
            {"unknown pid", 3000, std::nullopt, std::nullopt, false},
            {"plain tool", 3000, process(10, "/usr/bin/node"), std::nullopt, false},
            {"libexec helper", 7000, process(10, "/usr/libexec/colord"), std::nullopt, true},
            {"systemd daemon", 5355, process(10, "/usr/lib/systemd/systemd-resolved"), std::nullopt, true},
            {"old systemd path", 5355, process(10, "/lib/systemd/systemd-resolved"), std::nullopt, true},
            {"sbin daemon on a known port", 22, process(10, "/usr/sbin/sshd"), std::nullopt, true},
            {"platform group", 7000, process(10, "/opt/x/helper"), group("Helper", {10}, "com.apple.helper"), true},
            {"desktop app", 45000, process(10, "/opt/chat/chat", "/opt/chat"), std::nullopt, true},
            {"desktop app on a known port", 5432, process(10, "/opt/db/postgres-app", "/opt/db"), std::nullopt, false},
            {"Docker inside an app", 45000, process(10, "/opt/Docker/backend", "/opt/Docker"), std::nullopt, false},
            {"docker group", 45000, process(10, "/opt/dd/backend", "/opt/dd"), group("Docker", {10}, "docker-desktop"),
             false},
            {"tool inside an app", 45000, process(10, "/opt/editor/node", "/opt/editor"), std::nullopt, false},
        },
        [](const Case &c) {
            // Pid 77 belongs to no sample, so the listener of the "unknown pid" case is matched
            // with neither process nor group.
            const qint32 pid = c.process ? c.process->pid : 77;
            const QList<Core::ProcessSample> processes = c.process ? QList{*c.process} : QList<Core::ProcessSample>{};
            const QList<Core::AppGroup> groups = c.group ? QList{*c.group} : QList<Core::AppGroup>{};
            const ListeningPorts listening{{{c.port, pid, true, false}}, {}};
            LocalhostStore store;
            // System ports are shown first because the flag can only be read from a row that is
            // there; hidden, a system row leaves an empty list.
            store.setShowSystem(true);
            const QList<PortRow> all = store.rows(processes, groups, listening, {}, {});
            ASSERT_EQ(all.size(), 1);
            EXPECT_EQ(all[0].isSystem, c.isSystem);
            store.setShowSystem(false);
            EXPECT_EQ(store.rows(processes, groups, listening, {}, {}).size(), c.isSystem ? 0 : 1);
        });
}

TEST(LocalhostRows, FieldsComeFromTheFirstSampleTheLastGroupThePortAndTheProjectTree)
{
    // Two samples share pid 20 and the first wins, so port 8080 is Node's; among groups the last
    // one listing the pid wins, so its owner is Late rather than Early.
    Core::ProcessSample first = process(20, "/usr/bin/node");
    Core::ProcessSample second = process(20, "/usr/bin/python3");
    const QList<Core::ProcessSample> processes{first, second, process(21, "/usr/bin/ruby")};
    const QList<Core::AppGroup> groups{group("Early", {20}), group("Late", {20, 21})};
    const ListeningPorts listening{
        {{8080, 20, true, false}, {3000, 21, false, true}, {3000, 22, false, false}, {5432, 99, false, false}},
        {{3000, Core::PortHealth::healthy(200)}}};
    // The tree holds pid 21 but not 22, so only one of the two rows on port 3000 gets the project.
    const QList<PortRow> rows = LocalhostStore().rows(processes, groups, listening, {{"web", {1, 21}}},
                                                      {{quint16(5432), QStringLiteral("db-1")}});
    ASSERT_EQ(rows.size(), 4);
    // Sorted by port; the two listeners of port 3000 keep their snapshot order.
    EXPECT_EQ(rows[0].port.pid, 21);
    EXPECT_EQ(rows[1].port.pid, 22);
    EXPECT_EQ(rows[2].port.port, 5432);
    EXPECT_EQ(rows[3].port.port, 8080);

    EXPECT_EQ(rows[3].process, first);
    EXPECT_EQ(rows[3].tool, "Node");
    EXPECT_EQ(rows[3].ownerName, "Late");
    EXPECT_EQ(rows[3].health, Core::PortHealth::unknown());
    EXPECT_EQ(rows[0].ownerName, "Late");
    EXPECT_EQ(rows[0].projectID, "web");
    EXPECT_EQ(rows[1].projectID, std::nullopt);
    // Health is the port number's, whichever process holds it.
    EXPECT_EQ(rows[0].health, Core::PortHealth::healthy(200));
    EXPECT_EQ(rows[1].health, Core::PortHealth::healthy(200));
    // Pid 22 has neither sample nor group, which leaves the pid as the owner and a question mark
    // as the tool.
    EXPECT_EQ(rows[1].ownerName, "PID 22");
    EXPECT_EQ(rows[1].tool, "?");
    EXPECT_FALSE(rows[1].process.has_value());
    EXPECT_EQ(rows[2].container, "db-1");
    EXPECT_EQ(rows[0].container, std::nullopt);
}

TEST(LocalhostRows, NoListenersNoRows)
{
    EXPECT_TRUE(LocalhostStore()
                    .rows({process(1, "/usr/bin/node")}, {group("Node", {1})}, {}, {{"p", {1}}}, {{quint16(3000), "c"}})
                    .isEmpty());
}
