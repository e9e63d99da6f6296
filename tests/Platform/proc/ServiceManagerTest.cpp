#include "Platform/proc/ServiceManager.h"

#include <gtest/gtest.h>

namespace ProcTable = Platform::ProcTable;
namespace ServiceManager = Platform::ServiceManager;

namespace {

QList<ProcTable::Process> systemdTable()
{
    ProcTable::Options o;
    o.procRoot = QStringLiteral(FERROWICK_TESTS_DIR "/Platform/proc/fixtures/proc-systemd");
    o.clockTicks = 100;
    return ProcTable::read(o);
}

ProcTable::Process process(qint32 pid, const char *name, quint32 uid, qint32 ppid, QString cgroup = {})
{
    ProcTable::Process p;
    p.pid = pid;
    p.name = name;
    p.uid = uid;
    p.ppid = ppid;
    p.startTicks = quint64(pid);
    p.cgroup = cgroup;
    return p;
}

} // namespace

TEST(ServiceManager, FindsEachUsersManagerByItsScope)
{
    const auto table = systemdTable();
    ASSERT_EQ(table.size(), 12);
    // 901, the PAM helper, shares the scope but started later.
    EXPECT_EQ(ServiceManager::userManagerPid(table, 1000), std::optional<qint32>(900));
    EXPECT_EQ(ServiceManager::userManagerPid(table, 1001), std::optional<qint32>(950));
    EXPECT_EQ(ServiceManager::userManagerPid(table, 1002), std::nullopt);
}

TEST(ServiceManager, WithoutUnifiedCgroupsFallsBackToName)
{
    const QList<ProcTable::Process> table{
        process(1, "systemd", 0, 0),     process(40, "systemd", 1000, 12), // not adopted by pid 1
        process(50, "systemd", 1001, 1), process(60, "systemd", 1000, 1),  process(70, "systemd-logind", 1000, 1),
    };
    EXPECT_EQ(ServiceManager::userManagerPid(table, 1000), std::optional<qint32>(60));
    EXPECT_EQ(ServiceManager::userManagerPid(table, 0), std::nullopt); // pid 1's parent is 0
    EXPECT_EQ(ServiceManager::userManagerPid({}, 1000), std::nullopt);
}

TEST(ServiceManager, ServicePidsExcludeAppUnitsScopesAndOtherUsers)
{
    const auto table = systemdTable();
    // pipewire.service, tracker-miner-fs-3.service and a sub-group of
    // toolbox.service; not the app-* service, the app and terminal scopes,
    // the manager's own scope, the login session or user 1001's units.
    EXPECT_EQ(ServiceManager::servicePids(table, 1000), QSet<qint32>({910, 911, 912}));
    EXPECT_EQ(ServiceManager::servicePids(table, 1001), QSet<qint32>({951}));
    EXPECT_TRUE(ServiceManager::servicePids(table, 1002).isEmpty());
}
