/*
 * Checks that one launch owns a bus name and later launches hand their links to it. Two
 * connections to a private bus play the two processes: the first claims the name, the second is
 * refused and forwards instead, and signal spies on the first show what arrived. Further tests
 * cover having no owner, having no bus and losing the bus while running. The last one checks the
 * test buses themselves, since a service started by the bus could disturb the others.
 */
#include "Platform/session/SingleInstance.h"
#include "Platform/support/PrivateBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
const QString kName = QStringLiteral("dev.ferrowick.Ferrowick");
const QString kPath = QStringLiteral("/dev/ferrowick/Ferrowick");
} // namespace

TEST(SingleInstance, SecondLaunchForwardsItsLinksToTheFirst)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    // Bus names are owned per connection, so separate connections stand for separate launches even
    // within one process.
    Platform::SingleInstance first(bus.connect("first"), kName, kPath);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy opened(&first, &Platform::SingleInstance::openRequested);
    QSignalSpy activated(&first, &Platform::SingleInstance::activateRequested);

    const QDBusConnection secondBus = bus.connect("second");
    Platform::SingleInstance second(secondBus, kName, kPath);
    EXPECT_FALSE(second.becomePrimary());
    const QStringList links{"ferrowick://memory", "ferrowick://palette"};
    EXPECT_TRUE(Platform::SingleInstance::forward(secondBus, kName, kPath, links));
    // Nothing waits here: the request has to be delivered by the time forward returns.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toStringList(), links);

    // With no links to open, the first instance is asked to come forward instead.
    EXPECT_TRUE(Platform::SingleInstance::forward(secondBus, kName, kPath, {}));
    EXPECT_EQ(activated.size(), 1);
}

TEST(SingleInstance, NobodyToForwardToOrNoBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    // The bus is up but the name has no owner, so forwarding reports failure.
    EXPECT_FALSE(Platform::SingleInstance::forward(bus.connect("alone"), kName, kPath, {"ferrowick://memory"}, 2000));
    // Looking up a connection name that was never registered gives a disconnected object, which
    // stands for a machine without a session bus.
    const QDBusConnection none(QStringLiteral("no-such-connection"));
    Platform::SingleInstance offline(none, kName, kPath);
    EXPECT_FALSE(offline.becomePrimary());
    EXPECT_FALSE(Platform::SingleInstance::forward(none, kName, kPath, {}));
}

TEST(SingleInstance, SaysWhenTheSessionBusGoesAway)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Platform::SingleInstance instance(bus.connect("ending"), kName, kPath);
    ASSERT_TRUE(instance.becomePrimary());
    // The spy has to exist before the bus stops, or the signal could be missed.
    QSignalSpy gone(&instance, &Platform::SingleInstance::busGone);
    bus.stop();
    EXPECT_TRUE(gone.wait(10000));
}

// The test program's own bus is made with no service folders, so nothing
// installed on the machine or in a home can be started by a test.
TEST(TestBus, OffersNoActivatableServices)
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());
    const QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The daemon lists its own name among the activatable ones, so finding that name alone means
    // it knows no service files.
    EXPECT_EQ(reply.arguments().value(0).toStringList(), QStringList{QStringLiteral("org.freedesktop.DBus")});

    PrivateBus own;
    ASSERT_TRUE(own.isValid());
    const QDBusMessage ownReply = own.connect("lister").call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    EXPECT_EQ(ownReply.arguments().value(0).toStringList(), QStringList{QStringLiteral("org.freedesktop.DBus")});
}
