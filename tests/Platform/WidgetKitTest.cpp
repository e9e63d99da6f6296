/*
 * Subscribes to the reload signal on the session bus, sends it and waits for it to come back.
 * Without a bus it checks that the call returns false and skips the rest.
 */
#include "Platform/WidgetKit.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

TEST(WidgetKit, ReloadReachesSessionBusListenersAndIsHarmlessWithoutABus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Nothing to deliver to; the call must simply report that.
        EXPECT_FALSE(Platform::WidgetKit::reloadAllTimelines());
        GTEST_SKIP() << "no session bus";
    }
    QEventLoop loop;
    // The empty service name matches any sender.
    ASSERT_TRUE(bus.connect(QString(), Platform::WidgetKit::objectPath(), Platform::WidgetKit::interfaceName(),
                            Platform::WidgetKit::reloadSignalName(), &loop, SLOT(quit())));
    bool timedOut = false;
    // Ends the loop if no signal comes, so a lost one fails the test instead of hanging it.
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    EXPECT_TRUE(Platform::WidgetKit::reloadAllTimelines());
    loop.exec();
    EXPECT_FALSE(timedOut);
}
