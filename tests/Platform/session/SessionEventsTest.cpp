#include "Platform/session/SessionEvents.h"
#include "Platform/support/PrivateBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for login1 and the screen saver on a bus of the test's own; the
// same bus serves as system and session bus.
struct Fixture {
    PrivateBus bus;
    QDBusConnection services = bus.connect("services");
    QDBusConnection client = bus.connect("client");
    QString sessionPath = Platform::SessionEvents::sessionObjectPath("c2");

    bool start()
    {
        return bus.isValid() && services.registerService(Platform::SessionEvents::login1Service) &&
               services.registerService(Platform::SessionEvents::screenSaverService);
    }
    void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        services.send(signal);
    }
    void sleep(bool starting)
    {
        emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {starting});
    }
    void screenSaver(bool active)
    {
        emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {active});
    }
    void sessionActive(bool active, const QString &path)
    {
        emitSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                   {QStringLiteral("org.freedesktop.login1.Session"), QVariantMap{{"Active", active}}, QStringList{}});
    }
};

} // namespace

TEST(SessionEvents, SessionPathsAreEscapedAsLoginDoes)
{
    EXPECT_EQ(Platform::SessionEvents::sessionObjectPath("2"), "/org/freedesktop/login1/session/_32");
    EXPECT_EQ(Platform::SessionEvents::sessionObjectPath("c2"), "/org/freedesktop/login1/session/c2");
    EXPECT_EQ(Platform::SessionEvents::sessionObjectPath("a-b"), "/org/freedesktop/login1/session/a_2db");
}

TEST(SessionEvents, WakesOnResumeScreenSaverEndAndSessionReturn)
{
    Fixture f;
    if (!f.start())
        GTEST_SKIP() << "no dbus-daemon";
    Platform::SessionEvents events(f.client, f.client, f.sessionPath);
    QSignalSpy woke(&events, &Platform::SessionEvents::woke);
    // Going to sleep, the screen saver starting and the session leaving are
    // not wakes; another session's change is not ours.
    f.sleep(true);
    f.screenSaver(true);
    f.sessionActive(false, f.sessionPath);
    f.sessionActive(true, Platform::SessionEvents::sessionObjectPath("c9"));
    f.sleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return woke.size() >= 1; }, 10000));
    f.screenSaver(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return woke.size() >= 2; }, 10000));
    f.sessionActive(true, f.sessionPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return woke.size() >= 3; }, 10000));
    // Already active: no second wake. A marker signal shows the bus has
    // delivered everything sent before it.
    f.sessionActive(true, f.sessionPath);
    f.sleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return woke.size() >= 4; }, 10000));
    EXPECT_EQ(woke.size(), 4);
}
