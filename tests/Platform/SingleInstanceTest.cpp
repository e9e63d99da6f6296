/*
 * Checks over a private message bus that the first process to take the name becomes primary and
 * that later ones hand their links to it. Each instance gets its own connection, as two processes
 * would have.
 */
#include "Platform/SingleInstance.h"
#include "PrivateBus.h"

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
    Platform::SingleInstance first(bus.connect("first"), kName, kPath);
    ASSERT_TRUE(first.becomePrimary());
    // The spies must be attached before forwarding, since they record only signals emitted after
    // that.
    QSignalSpy opened(&first, &Platform::SingleInstance::openRequested);
    QSignalSpy activated(&first, &Platform::SingleInstance::activateRequested);

    const QDBusConnection secondBus = bus.connect("second");
    Platform::SingleInstance second(secondBus, kName, kPath);
    EXPECT_FALSE(second.becomePrimary());
    const QStringList links{"ferrowick://memory", "ferrowick://palette"};
    EXPECT_TRUE(Platform::SingleInstance::forward(secondBus, kName, kPath, links));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toStringList(), links);

    EXPECT_TRUE(Platform::SingleInstance::forward(secondBus, kName, kPath, {}));
    // Still one after two forwards: links raise openRequested alone, and only the empty list asks
    // for activation.
    EXPECT_EQ(activated.size(), 1);
}

TEST(SingleInstance, NobodyToForwardToOrNoBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    EXPECT_FALSE(Platform::SingleInstance::forward(bus.connect("alone"), kName, kPath, {"ferrowick://memory"}, 2000));
    // An unknown connection name gives a disconnected bus, on which both calls must fail.
    const QDBusConnection none(QStringLiteral("no-such-connection"));
    Platform::SingleInstance offline(none, kName, kPath);
    EXPECT_FALSE(offline.becomePrimary());
    EXPECT_FALSE(Platform::SingleInstance::forward(none, kName, kPath, {}));
}
