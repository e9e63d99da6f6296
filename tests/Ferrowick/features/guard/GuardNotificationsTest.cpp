/*
 * Drives the guard through two pressure alerts and one orphan stop, and checks what arrives at a
 * notification server on a private D-Bus. Snapshots go into the guard fixture, which forwards each
 * request to the real notification client; that calls the fake server over the bus, and the server
 * records the call. The steps carry made-up times, but delivery is asynchronous, so the test waits
 * for each stage before it relies on it.
 */
#include "Ferrowick/model/Snapshot.h"
#include "GuardFixture.h"
#include "Platform/desktop/Notifications.h"
#include "Platform/support/PrivateBus.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The least of a notification server: keeps what it was asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint replacesId;
        QString summary, body;
        QStringList actions;
    };
    QList<Shown> shown;

public slots:
    // Like a real server, it returns the replaced ID when there is one. Otherwise the new length
    // of the list serves as ID, so the first is 1 and never 0, which means "replaces nothing".
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        shown.append({replacesId, summary, body, actions});
        return replacesId ? replacesId : uint(shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions")}; }
};

} // namespace

TEST(GuardNotifications, ReachTheServerInTheirOneForm)
{
    PrivateBus bus;
    if (!bus.isValid())
        GTEST_SKIP() << "no dbus-daemon";
    // Server and client have separate connections, so the calls really cross the bus.
    QDBusConnection serverBus = bus.connect("server");
    FakeNotificationServer server;
    ASSERT_TRUE(
        serverBus.registerObject(Platform::Notifications::objectPath, &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(Platform::Notifications::serviceName));
    Platform::Notifications notifications(bus.connect("client"));
    notifications.setCategories({
        {"app", {{"quit", "Quit App", true, false}, {"show", "Show", false, true}}},
        {"info", {{"show", "Show", false, true}}},
    });

    GuardFixture f;
    f.forward = [&](const Platform::Notifications::Request &r) { notifications.add(r); };
    Snapshot high;
    high.memory.pressure = Core::PressureLevel::warning;
    high.groups = {GuardFixture::group("/opt/chat", "Chat", 3ull << 30, QString("org.example.Chat"))};
    Snapshot normal;
    const double t0 = f.now;
    f.step(high, t0);
    QSignalSpy posted(&notifications, &Platform::Notifications::posted);
    f.step(high, t0 + 30); // the app's form: Quit App and Show
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() == 1; }, 10000));
    Snapshot bare = high;
    bare.groups.clear();
    // The normal spell from 40 to 100 s ends the first alert. The warning then has to be held for
    // 30 s again, from 110 to 140, before it posts a second time.
    f.step(normal, t0 + 40);
    f.step(normal, t0 + 100);
    f.step(bare, t0 + 110);
    f.step(bare, t0 + 140); // the plain form, in place of the first
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.size() == 2; }, 10000));
    f.store->setAutoQuitOrphansMinutes(5);
    Core::Orphan o;
    o.process.pid = 4242;
    o.process.name = "node";
    // The orphan must belong to the user running the test, or the guard would leave it alone. Its
    // 5 minutes run from t0 + 200 to t0 + 500.
    o.process.uid = quint32(::getuid());
    o.leftBy = "Terminal";
    Snapshot orphaned;
    orphaned.orphans = {o};
    f.step(orphaned, t0 + 200);
    f.step(orphaned, t0 + 500);
    ASSERT_EQ(f.posted.size(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 3; }, 10000));
    EXPECT_EQ(server.shown[0].summary, "Memory pressure is warning");
    EXPECT_TRUE(server.shown[0].body.startsWith("Chat is using "));
    EXPECT_TRUE(server.shown[0].actions.join(',').endsWith("quit,Quit App,show,Show"));
    // The same identifier replaces the earlier notification.
    EXPECT_EQ(server.shown[1].summary, "Memory pressure is warning");
    EXPECT_EQ(server.shown[1].body, "Close some apps to free memory.");
    EXPECT_FALSE(server.shown[1].actions.contains("quit"));
    EXPECT_TRUE(server.shown[1].actions.join(',').endsWith("show,Show"));
    // 1 is the ID the server gave the first notification. The orphan alert has an identifier of
    // its own and so replaces nothing.
    EXPECT_EQ(server.shown[1].replacesId, 1u);
    EXPECT_EQ(server.shown[2].summary, "Stopped 1 orphan process");
    EXPECT_EQ(server.shown[2].replacesId, 0u);
    ASSERT_TRUE(f.settle());
}

#include "GuardNotificationsTest.moc"
