#include "Ferrowick/engine/SessionWatch.h"

#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

Platform::ProcTable::Process process(qint32 pid, const char *name, quint64 startTicks = 1)
{
    Platform::ProcTable::Process p;
    p.pid = pid;
    p.ppid = 1;
    p.uid = 1000;
    p.name = QString::fromLatin1(name);
    p.startTicks = startTicks;
    return p;
}

} // namespace

// The bus and the sockets are asked again when a process found through them
// has gone: a tray host or an audio server that restarts is known under its
// new pid at the next pass, and the old pid is no longer spared.
TEST(SessionWatch, APartThatRestartsIsFoundUnderItsNewPid)
{
    SessionWatch watch;
    qint32 trayHost = 200, audio = 300;
    int busReads = 0, socketReads = 0;
    SessionWatch::Sources sources;
    sources.bus = [&] {
        ++busReads;
        return Platform::SessionBus::Owners{std::nullopt, {{"org.kde.StatusNotifierWatcher", trayHost}}};
    };
    sources.listeners = [&] {
        ++socketReads;
        return Platform::SessionSockets::Listeners{{audio}, {}, {77}};
    };
    sources.listening = [] { return QSet<quint64>{77}; };
    watch.setSources(sources);

    QList<Platform::ProcTable::Process> table{process(200, "trayhost"), process(300, "soundd"), process(400, "app")};
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(watch.parts(), QSet<qint32>({200, 300}));
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(busReads, 1);
    EXPECT_EQ(socketReads, 1);

    // Both restart: the old pids are gone (one of them reused by another
    // program, which tells by its start), new ones hold the name and socket.
    trayHost = 210;
    audio = 310;
    table = {process(210, "trayhost"), process(300, "other", 9), process(310, "soundd"), process(400, "app")};
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(watch.parts(), QSet<qint32>({210, 310}));
    EXPECT_EQ(busReads, 2);
    EXPECT_EQ(socketReads, 2);
}

// A session name that gains an owner (a tray host started after the
// application) makes the next pass ask the bus again.
TEST(SessionWatch, ANewOwnerOfASessionNameIsFound)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    SessionWatch watch;
    SessionWatch::Sources sources;
    sources.bus = [bus] { return Platform::SessionBus::read(bus); };
    sources.watchedBus = bus;
    watch.setSources(sources);
    const qint32 self = qint32(::getpid());
    const QList<Platform::ProcTable::Process> table{process(self, "tests")};
    watch.update(table, 1000, std::nullopt);
    ASSERT_FALSE(watch.isPart(self));

    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            watch.update(table, 1000, std::nullopt);
            return watch.isPart(self);
        },
        10000));
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// A listener that took over a session socket (a new inode on the same name)
// is asked for at the next pass.
TEST(SessionWatch, ANewListenerOfASessionSocketIsFound)
{
    SessionWatch watch;
    QSet<quint64> listening{1};
    QSet<qint32> holders{500};
    SessionWatch::Sources sources;
    sources.listeners = [&] { return Platform::SessionSockets::Listeners{holders, holders, listening}; };
    sources.listening = [&] { return listening; };
    watch.setSources(sources);
    const QList<Platform::ProcTable::Process> table{process(500, "compositor"), process(600, "xwayland-ish")};
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(watch.parts(), QSet<qint32>{500});

    listening = {1, 2};
    holders = {500, 600};
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(watch.parts(), QSet<qint32>({500, 600}));
    EXPECT_EQ(watch.facts().displayServers, QSet<qint32>({500, 600}));
}

// The display is asked again only when its answer may differ: it tells of a
// change (a new window manager, panel or tray), or a client it named has gone
// from the table. A pid the table never showed (a client of another pid
// namespace) is not taken for gone. A display that cannot tell of its changes
// is asked every pass.
TEST(SessionWatch, TheDisplayIsAskedAgainWhenItMayHaveChanged)
{
    SessionWatch watch;
    int asked = 0;
    Platform::X11Session::SessionClients clients;
    clients.windowManager = {200};
    clients.panels = {9999};
    std::function<void()> changed;
    SessionWatch::Sources sources;
    sources.display = [&] {
        ++asked;
        return clients;
    };
    sources.watchDisplay = [&](QObject *, std::function<void()> call) {
        changed = std::move(call);
        return true;
    };
    watch.setSources(sources);
    QList<Platform::ProcTable::Process> table{process(200, "wm"), process(300, "panel"), process(400, "app")};
    watch.update(table, 1000, std::nullopt);
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(watch.parts(), QSet<qint32>{200});
    EXPECT_EQ(asked, 1);

    clients.panels = {300};
    changed();
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(watch.parts(), QSet<qint32>({200, 300}));
    EXPECT_EQ(asked, 2);

    // The window manager restarts under a new pid: the pass that misses the
    // old one asks again.
    clients.windowManager = {210};
    table = {process(210, "wm"), process(300, "panel"), process(400, "app")};
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(watch.parts(), QSet<qint32>({210, 300}));
    EXPECT_EQ(asked, 3);

    sources.watchDisplay = [](QObject *, std::function<void()>) { return false; };
    watch.setSources(sources);
    watch.update(table, 1000, std::nullopt);
    watch.update(table, 1000, std::nullopt);
    EXPECT_EQ(asked, 5);
}

// A bus started for one program ends with its starter: dbus-run-session
// (which runs these tests on a bus of their own) is never offered to quit,
// as the starters of a display server are not.
TEST(SessionWatch, WhoeverStartedTheBusIsAPartOfTheSession)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const std::optional<qint32> daemon = Platform::SessionBus::read(bus).daemon;
    ASSERT_TRUE(daemon);
    const auto daemonRow = Platform::ProcTable::readProcess(*daemon);
    ASSERT_TRUE(daemonRow);
    const auto starter = Platform::ProcTable::readProcess(daemonRow->ppid);
    ASSERT_TRUE(starter);
    const auto self = Platform::ProcTable::readProcess(qint32(::getpid()));
    ASSERT_TRUE(self);
    ASSERT_NE(starter->pid, self->pid);

    SessionWatch watch;
    SessionWatch::Sources sources;
    sources.bus = [bus] { return Platform::SessionBus::read(bus); };
    watch.setSources(sources);
    watch.update({*daemonRow, *starter, *self}, self->uid, std::nullopt);
    EXPECT_TRUE(watch.isPart(*daemon));
    EXPECT_TRUE(watch.isPart(starter->pid)) << starter->name.toStdString();
    EXPECT_FALSE(watch.isPart(self->pid));
}
