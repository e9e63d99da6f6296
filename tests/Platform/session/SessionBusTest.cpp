/*
 * Checks what is read from a session bus: the pid of its daemon and the owners of the names that
 * count as the session's. The first test registers names on the live test bus and compares the
 * result with the process table and its own pid. The second needs no bus, as it asks only how
 * names are matched.
 */
#include "Platform/session/SessionBus.h"
#include "Platform/proc/ProcTable.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

#include <unistd.h>

// Every test program has a session bus of its own (tests/common/TestMain.cpp):
// its daemon is a child of the dbus-run-session that started the program.
TEST(SessionBus, TheDaemonAndTheOwnersOfTheSessionsNames)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    std::optional<qint32> daemon;
    for (const auto &p : Platform::ProcTable::read())
        if (p.ppid == qint32(::getppid()) && p.name == QLatin1String("dbus-daemon"))
            daemon = p.pid;
    ASSERT_TRUE(daemon);

    const QStringList names{"org.kde.StatusNotifierWatcher", "org.freedesktop.impl.portal.desktop.test",
                            "org.example.NotOfTheSession"};
    for (const QString &name : names)
        ASSERT_TRUE(bus.registerService(name)) << name.toStdString();
    // The read has to happen while the names are still held. They are released right after it, so
    // later users of the bus do not meet them.
    const auto owners = Platform::SessionBus::read(bus);
    for (const QString &name : names)
        bus.unregisterService(name);

    EXPECT_EQ(owners.daemon, daemon);
    const qint32 self = qint32(::getpid());
    // The third name has the same owner but is left out, because it is not a session name.
    EXPECT_EQ(owners.names, (QHash<QString, qint32>{{"org.kde.StatusNotifierWatcher", self},
                                                    {"org.freedesktop.impl.portal.desktop.test", self}}));
}

TEST(SessionBus, WatchPatternsCoverEveryFamily)
{
    const QStringList patterns = Platform::SessionBus::watchPatterns();
    EXPECT_TRUE(patterns.contains("org.freedesktop.portal*"));
    EXPECT_TRUE(patterns.contains("org.kde.StatusNotifierWatcher"));
    EXPECT_TRUE(Platform::SessionBus::isSessionName("org.freedesktop.portal.Desktop"));
    // Sharing the leading letters is not enough: a dot has to follow "portal".
    EXPECT_FALSE(Platform::SessionBus::isSessionName("org.freedesktop.portalx"));
    EXPECT_FALSE(Platform::SessionBus::isSessionName("org.mozilla.firefox"));
}
