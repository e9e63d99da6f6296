/*
 * Tests the D-Bus client for desktop notifications against a small server in the same process.
 * Fixture opens one connection for each side on a shared bus and registers the categories; a test
 * has to start the server before it posts. A post travels as a Notify call, and the id it returns
 * arrives with the posted signal. The user's choice travels back as ActionInvoked and comes out as
 * responseReceived.
 */
#include "Platform/desktop/Notifications.h"
#include "Platform/support/PrivateBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The least of a notification server: records what it was asked to show,
// hands out ids, and can answer as the user would.
class FakeServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        quint32 replacesId;
        QString summary;
        QStringList actions;
        QVariantMap hints;
    };
    explicit FakeServer(QDBusConnection bus) : bus_(bus) {}

    bool start()
    {
        // The object goes up before the name is claimed, so a client that sees the service finds
        // something to call.
        return bus_.registerObject(Platform::Notifications::objectPath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(Platform::Notifications::serviceName);
    }
    void invoke(quint32 id, const QString &key) { emitFrom(bus_, id, key); }
    // Takes the connection as a parameter so that a test can send the same signal from a peer
    // other than the server.
    static void emitFrom(QDBusConnection bus, quint32 id, const QString &key)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(Platform::Notifications::objectPath, Platform::Notifications::interfaceName,
                                       QStringLiteral("ActionInvoked"));
        signal << uint(id) << key;
        bus.send(signal);
    }

    QList<Shown> shown;

public slots:
    // Qt derives the D-Bus signature from these parameter types and finds the slot by its name, so
    // changing either breaks the call.
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        shown.append({replacesId, summary, actions, hints});
        // A replaced id is handed back and uses up no new one. Fresh ids count from 1, which
        // leaves 0 to mean none.
        return replacesId ? replacesId : ++nextId_;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions")}; }

private:
    QDBusConnection bus_;
    uint nextId_ = 0;
};

// Members are built in this order and destroyed in reverse, so the bus outlives the connections
// and the objects that use them.
struct Fixture {
    PrivateBus bus;
    QDBusConnection serverBus = bus.connect("server");
    QDBusConnection clientBus = bus.connect("client");
    FakeServer server{serverBus};
    Platform::Notifications notifications{clientBus};

    Fixture()
    {
        notifications.setCategories({
            {"app", {{"quit", "Quit App", true, false}, {"show", "Show", false, true}}},
            {"info", {{"show", "Show", false, true}}},
        });
    }
    // Returns the server's id, or 0 when no answer comes within 10 seconds. The wait runs the
    // event loop, which also lets the server in this thread handle the call.
    quint32 post(const QString &id, const QString &category, const QVariantMap &info = {})
    {
        QSignalSpy posted(&notifications, &Platform::Notifications::posted);
        notifications.add({id, "Title " + id, "Body", category, info});
        if (!posted.wait(10000))
            return 0;
        return posted.constLast().at(1).toUInt();
    }
};

} // namespace

TEST(Notifications, NoServerMeansNotAuthorisedAndNothingPosted)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Platform::Notifications n(bus.connect("lonely"));
    EXPECT_FALSE(n.isAuthorized());
    Platform::Notifications offline{QDBusConnection(QStringLiteral("not-connected"))};
    EXPECT_FALSE(offline.isAuthorized());
    offline.add({"pressure", "t", "b", "info", {}}); // does nothing, does not crash
}

TEST(Notifications, CategoriesBecomeActionButtons)
{
    Fixture f;
    ASSERT_TRUE(f.bus.isValid());
    ASSERT_TRUE(f.server.start());
    EXPECT_TRUE(f.notifications.isAuthorized());
    ASSERT_NE(f.post("leak-a", "app"), 0u);
    ASSERT_NE(f.post("pressure", "info"), 0u);
    ASSERT_EQ(f.server.shown.size(), 2);
    // A flat list of key and label pairs: the default pair first, with an empty label, then the
    // category's own in order.
    EXPECT_EQ(f.server.shown[0].actions, QStringList({"default", "", "quit", "Quit App", "show", "Show"}));
    EXPECT_EQ(f.server.shown[1].actions, QStringList({"default", "", "show", "Show"}));
    EXPECT_EQ(f.server.shown[0].hints.value("desktop-entry").toString(), "dev.ferrowick.Ferrowick");
    // Registering again keeps exactly the same two categories.
    const auto before = f.notifications.categories();
    f.notifications.setCategories(before);
    EXPECT_EQ(f.notifications.categories(), before);
}

TEST(Notifications, SameRequestIdentifierReplaces)
{
    Fixture f;
    ASSERT_TRUE(f.bus.isValid());
    ASSERT_TRUE(f.server.start());
    const quint32 first = f.post("pressure", "info");
    const quint32 other = f.post("rule-x", "app");
    const quint32 again = f.post("pressure", "info");
    ASSERT_EQ(f.server.shown.size(), 3);
    EXPECT_EQ(f.server.shown[0].replacesId, 0u);
    EXPECT_EQ(f.server.shown[1].replacesId, 0u);
    // The first two posts get ids 1 and 2, so the third asks to replace 1 and gets 1 back.
    EXPECT_EQ(f.server.shown[2].replacesId, first);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
}

TEST(Notifications, ActionFromTheServerIsHandedOnWithItsUserInfo)
{
    Fixture f;
    ASSERT_TRUE(f.bus.isValid());
    ASSERT_TRUE(f.server.start());
    const quint32 id = f.post("leak-com.example", "app", {{"bundleID", "com.example"}});
    ASSERT_NE(id, 0u);
    QSignalSpy responses(&f.notifications, &Platform::Notifications::responseReceived);
    f.server.invoke(id, "quit");
    ASSERT_TRUE(responses.wait(10000));
    EXPECT_EQ(responses[0][0].toString(), "quit");
    // The signal carries just an id and a key, so the client must have kept this map since the
    // post.
    EXPECT_EQ(responses[0][1].toMap().value("bundleID").toString(), "com.example");
}

TEST(Notifications, ForgedOrUnknownActionsAreIgnored)
{
    Fixture f;
    ASSERT_TRUE(f.bus.isValid());
    ASSERT_TRUE(f.server.start());
    const quint32 id = f.post("leak-com.example", "app", {{"bundleID", "com.example"}});
    ASSERT_NE(id, 0u);
    QSignalSpy responses(&f.notifications, &Platform::Notifications::responseReceived);
    // Another peer on the bus claims the user chose "quit": nothing happens.
    FakeServer::emitFrom(f.bus.connect("forger"), id, "quit");
    // The real server naming an id it never issued to us: nothing either.
    f.server.invoke(id + 100, "quit");
    // A genuine answer afterwards arrives, and is the only one.
    f.server.invoke(id, "show");
    // The genuine answer gives the wait something to end on, so silence need not be proved by a
    // timeout.
    ASSERT_TRUE(responses.wait(10000));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][0].toString(), "show");
}

#include "NotificationsTest.moc"
