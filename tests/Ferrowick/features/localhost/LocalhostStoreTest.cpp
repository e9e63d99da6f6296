/*
 * Drives the store's browser, clipboard, folder and sharing actions through a real model, with the
 * network address, share prompt, openers and sleeper supplied by the fixture. Toggling a share may
 * consult the prompt, then starts the relay and leaves a watch asleep on the gate. Opening the
 * gate lets the watch compare the share with the latest published listeners and the current
 * address. The servers and the relay use real sockets, so results are checked at the relay as well
 * as in the store.
 */
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "LoopbackServer.h"
#include "PassBuilders.h"
#include "Platform/session/UserDefaults.h"
#include "SleepGate.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LocalhostStoreTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The settings must point into the temporary home before the model is built, or it could
        // pick up the user's own.
        Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
        model = std::make_unique<AppModel>(services->environment());
        installFeatures(*model);
        // The "LAN" is a second loopback address.
        store().setNetwork(std::make_unique<LANRelay>([] {
                               // The relay's choice stays fixed; the address the store asks for
                               // below is read from `lan` at each call, so a test changes the
                               // network by assigning to that field.
                               return std::optional(Core::LanAddress::Choice{QStringLiteral("127.0.0.2"), 8});
                           }),
                           [this] { return lan; });
        store().setSharePrompt([this](quint16 port, const QString &who) {
            asked << QString::number(port) + u' ' + who;
            return answer;
        });
        store().setSleeper([this](std::chrono::milliseconds) -> QCoro::Task<> {
            // Counted before the wait: when the number goes up, the previous round is over and the
            // watch is about to sleep again.
            ++sleeps;
            co_await gate.wait();
        });
    }

    // The store goes first: the gate then ends the watches still asleep on
    // it, and they find their store gone.
    void TearDown() override { model.reset(); }

    LocalhostStore &store() { return model->get<LocalhostStore>(); }

    // A row for the test server, as the snapshot would list it.
    PortRow serverRow(quint16 port, qint32 pid = 4242)
    {
        PortRow row;
        row.port = Core::ListeningPort{port, pid, true, false};
        row.ownerName = "node";
        row.health = Core::PortHealth::healthy(200); // only web servers are shared
        Core::ProcessSample p;
        p.pid = pid;
        p.name = "node";
        p.arguments = {"node", "server.js"};
        p.startTime = Core::Date(1000);
        row.process = p;
        return row;
    }

    // Makes these rows the latest snapshot. A row without a process adds a listener only, and an
    // empty list means that no server is left.
    void publish(const QList<PortRow> &rows)
    {
        QList<Core::ProcessSample> processes;
        QList<Core::ListeningPort> ports;
        for (const PortRow &r : rows) {
            ports << r.port;
            if (r.process)
                processes << *r.process;
        }
        setLatestListeners(model->passes(), processes, ports);
    }

    // Blocks until the toggle has finished. For a port already shared the same call ends the
    // share.
    void share(const PortRow &row) { QCoro::waitFor(store().toggleShare(row.port.port, row)); }

    TempHome home;
    std::unique_ptr<TestEnvironment> services = std::make_unique<TestEnvironment>();
    // Members are destroyed in reverse order, so without the reset in TearDown the gate below
    // would go before the model whose watches wait on it.
    std::unique_ptr<AppModel> model;
    std::optional<QString> lan = QStringLiteral("127.0.0.2");
    bool answer = true;
    QStringList asked;
    SleepGate gate; // lets a share's watch go one round when the test says so
    int sleeps = 0;
};

} // namespace

TEST_F(LocalhostStoreTest, OpensCopiesAndRevealsTheLocalServer)
{
    QList<QUrl> opened;
    QStringList revealed;
    store().setUrlOpener([&](const QUrl &url, Platform::DesktopOpen::Done done) {
        opened << url;
        done(true);
    });
    store().setFolderRevealer([&](const QString &folder, Platform::FileManager::Done) { revealed << folder; });
    store().open(3000);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://localhost:3000")});
    // Other text goes in first, so that the match below can only come from copyURL.
    QGuiApplication::clipboard()->setText("something else");
    store().copyURL(3000);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://localhost:3000");

    PortRow row = serverRow(3000);
    store().revealFolder(row); // no folder known
    row.process->cwd = "/home/me/web";
    store().revealFolder(row);
    row.process.reset();
    store().revealFolder(row);
    // Of the three calls only the one with both a process and a working directory reaches the
    // revealer.
    EXPECT_EQ(revealed, QStringList{"/home/me/web"});
}

TEST_F(LocalhostStoreTest, ADeclinedShareChangesNothing)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    const PortRow row = serverRow(server.port());
    answer = false;
    share(row);
    EXPECT_EQ(asked, QStringList{QString::number(server.port()) + " node"});
    EXPECT_TRUE(store().shared().isEmpty());
    EXPECT_EQ(store().shareError(), std::nullopt);
    // The address is known even though the user said no; what must be missing is the relay's
    // binding, checked next.
    EXPECT_EQ(store().lanIP(), "127.0.0.2");
    EXPECT_EQ(store().relay().bindIP(server.port()).result(), std::nullopt);
}

TEST_F(LocalhostStoreTest, ASharedServerHasALanURLAndUnsharesWithoutAsking)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    const PortRow row = serverRow(server.port());
    EXPECT_EQ(store().lanURL(row.port), std::nullopt);
    // A server on all interfaces is reachable directly, shared or not.
    EXPECT_EQ(store().lanURL({8080, 1, false, false}), "http://127.0.0.2:8080");

    share(row);
    // Asking the relay again for a port it already shares gives the listen port in use, which the
    // store's map and URL must both carry.
    const quint16 listen = store().relay().share(server.port(), false).result().listenPort; // the relay's own port
    EXPECT_NE(listen, 0);
    EXPECT_EQ(store().shared(), (QHash<quint16, quint16>{{server.port(), listen}}));
    EXPECT_EQ(store().lanURL(row.port), "http://127.0.0.2:" + QString::number(listen));

    // Emptied so that a prompt during the second toggle, which unshares, would show up.
    asked.clear();
    share(row);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(store().shared().isEmpty());
    EXPECT_EQ(store().relay().bindIP(server.port()).result(), std::nullopt);
    EXPECT_EQ(store().shareError(), std::nullopt);

    // With no network address even a server on all interfaces has no URL to offer.
    lan.reset();
    EXPECT_EQ(store().lanURL({8080, 1, false, false}), std::nullopt);
}

TEST_F(LocalhostStoreTest, DebuggersAndRefusedPortsFailWithoutAsking)
{
    // The test starts no server on 3000 or 5432: the first refusal comes from the --inspect
    // argument, although the row's health is that of a web server, and the second from the port
    // number.
    PortRow row = serverRow(3000);
    row.process->arguments = {"node", "--inspect", "server.js"};
    share(row);
    ASSERT_TRUE(store().shareError().has_value());
    EXPECT_TRUE(store().shareError()->contains("debugger"));
    store().setShareError(std::nullopt);
    share(serverRow(5432));
    EXPECT_TRUE(store().shareError()->startsWith("Postgres isn't shared"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(store().shared().isEmpty());
}

// Each round of the watch: the server gone ends the share silently; another
// process on the port, or another network, ends it with a message.
TEST_F(LocalhostStoreTest, TheWatchEndsAShareThatNoLongerHolds)
{
    struct Case {
        const char *name;
        // Gets the fixture as an argument, since the lambdas in the table capture nothing.
        std::function<void(LocalhostStoreTest &, const PortRow &)> change;
        std::optional<QString> message; // %1 is the port
        std::optional<QString> lanAfter;
    };
    const QList<Case> cases{
        {"server stopped", [](LocalhostStoreTest &t, const PortRow &) { t.publish({}); }, std::nullopt, "127.0.0.2"},
        {"another process took the port",
         [](LocalhostStoreTest &t, const PortRow &r) { t.publish({t.serverRow(r.port.port, 777)}); },
         "Stopped sharing :%1: another program now listens on this port. Share again to expose it on this network.",
         "127.0.0.2"},
        {"network changed", [](LocalhostStoreTest &t, const PortRow &) { t.lan = "127.0.0.9"; },
         "Stopped sharing :%1: the network changed. Share again to expose it on this network.", "127.0.0.9"},
        {"left the network", [](LocalhostStoreTest &t, const PortRow &) { t.lan.reset(); },
         "Stopped sharing :%1: this computer left the network.", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the address and error left by the previous case are put
        // back first.
        lan = "127.0.0.2";
        store().setShareError(std::nullopt);
        LoopbackServer server(LoopbackServer::Mode::echo);
        const PortRow row = serverRow(server.port());
        // Published before sharing, because a watch that finds no such server in the snapshot ends
        // the share in its first round.
        publish({row});
        share(row);
        ASSERT_TRUE(store().shared().contains(server.port()));
        // A round where nothing changed keeps the share and sleeps again.
        const int slept = sleeps;
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps == slept + 1; }, 5000));
        EXPECT_TRUE(store().shared().contains(server.port()));
        EXPECT_EQ(store().shareError(), std::nullopt);

        c.change(*this, row);
        gate.open();
        // An ended share is not followed by another sleep, so this waits for the port to leave the
        // map instead of counting sleeps.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store().shared().contains(server.port()); }, 5000));
        EXPECT_EQ(store().shareError(), c.message ? std::optional(c.message->arg(server.port())) : std::nullopt);
        EXPECT_EQ(store().lanIP(), c.lanAfter);
        EXPECT_EQ(store().relay().bindIP(server.port()).result(), std::nullopt);
    }
}
