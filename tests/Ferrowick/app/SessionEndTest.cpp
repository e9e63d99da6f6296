#include "Platform/desktop/AppIdentity.h"
#include "Platform/support/PrivateBus.h"
#include "common/TempHome.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

// The application ends with its desktop session: when its session bus goes
// away it quits on its own, as on Ctrl+Q, instead of lingering unreachable.
TEST(SessionEnd, TheApplicationQuitsWhenItsSessionBusGoesAway)
{
    TempHome home;
    PrivateBus bus;
    ASSERT_TRUE(home.isValid() && bus.isValid());
    QDBusConnection watcher = bus.connect("watcher");

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    app.setProcessEnvironment(env);
    app.setProgram(QStringLiteral(FERROWICK_PROGRAM));
    app.start();
    ASSERT_TRUE(app.waitForStarted(10000));

    // Up once it owns its name on the bus.
    const QString name = Platform::AppIdentity::busName();
    for (int i = 0; i < 300 && !watcher.interface()->isServiceRegistered(name); ++i)
        QTest::qWait(100);
    ASSERT_TRUE(watcher.interface()->isServiceRegistered(name)) << app.readAllStandardError().toStdString();

    bus.stop();
    const bool ended = app.waitForFinished(30000);
    if (!ended) {
        app.kill(); // our own child
        app.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
}
