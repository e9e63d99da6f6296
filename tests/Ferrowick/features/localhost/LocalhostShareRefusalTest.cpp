#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "LoopbackServer.h"
#include "Platform/proc/ProcTable.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const std::string webAnswer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<h1>shop</h1>";
const std::string inspectorAnswer = "HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n"
                                    "Content-Length: 70\r\n\r\n"
                                    "{\n  \"Browser\": \"node.js/v20.11.1\",\n  \"Protocol-Version\": \"1.1\"\n}\n";
const QString inspectorRefusal = "The Node.js inspector isn't shared: it is a debugger or admin endpoint, so anyone "
                                 "on the network could run code on this computer.";
const QString databaseText = " isn't shared: it usually trusts local connections without a password, so anyone on the "
                             "network would get full access.";

// Stand-ins for the HTTP APIs of a database and of clusters, on ports the
// table of services does not list. The welcome comes after more headers than
// the health check reads.
const std::string couchWelcome =
    "HTTP/1.1 200 OK\r\nCache-Control: must-revalidate\r\nContent-Length: 196\r\nContent-Type: application/json\r\n"
    "Date: Mon, 06 May 2024 10:00:00 GMT\r\nX-Couch-Request-ID: 4f1c2b7a9e\r\nX-CouchDB-Body-Time: 0\r\n"
    "X-Frame-Options: DENY\r\nStrict-Transport-Security: max-age=31536000\r\n\r\n"
    "{\"couchdb\":\"Welcome\",\"version\":\"3.3.3\",\"git_sha\":\"40afbcfc7\",\"uuid\":"
    "\"8f6a9c1e4b2d4e0f9a3c7b5d1e2f3a4b\",\"features\":[\"access-ready\",\"partitioned\",\"scheduler\"],"
    "\"vendor\":{\"name\":\"The Apache Software Foundation\"}}\n";
const std::string elasticBanner = "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: 290\r\n\r\n"
                                  "{\n  \"name\" : \"node-1\",\n  \"cluster_name\" : \"docker-cluster\",\n"
                                  "  \"cluster_uuid\" : \"x3AbC1dERfG2hIjK3lMnOp\",\n  \"version\" : {\n"
                                  "    \"number\" : \"8.13.0\",\n    \"build_flavor\" : \"default\"\n  },\n"
                                  "  \"tagline\" : \"You Know, for Search\"\n}\n";
const std::string kubernetesPaths =
    "HTTP/1.1 200 OK\r\nAudit-Id: 1f2e3d4c-5b6a-4978-8695-a4b3c2d1e0f9\r\nCache-Control: no-cache, private\r\n"
    "Content-Type: application/json\r\nDate: Mon, 06 May 2024 10:00:00 GMT\r\n\r\n"
    "{\n  \"paths\": [\n    \"/.well-known/openid-configuration\",\n    \"/api\",\n    \"/api/v1\",\n"
    "    \"/apis\",\n    \"/apis/apps\",\n    \"/healthz\",\n    \"/version\"\n  ]\n}";

class LocalhostShareRefusalTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
        model = std::make_unique<AppModel>(services->environment());
        installFeatures(*model);
        // The "LAN" is a second loopback address.
        store().setNetwork(std::make_unique<LANRelay>([] {
                               return std::optional(Core::LanAddress::Choice{QStringLiteral("127.0.0.2"), 8});
                           }),
                           [] { return std::optional<QString>(QStringLiteral("127.0.0.2")); });
        store().setSharePrompt([this](quint16 port, const QString &) {
            asked << port;
            return true;
        });
        // A share's watch goes round at once and, the snapshot listing no
        // server, ends the share: these tests look at its start only.
        store().setSleeper([](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    }

    LocalhostStore &store() { return model->get<LocalhostStore>(); }

    static PortRow row(quint16 port, const Core::PortHealth &health, const Core::ProcessSample &process)
    {
        PortRow r;
        r.port = Core::ListeningPort{port, process.pid, true, false};
        r.ownerName = process.name;
        r.health = health;
        r.process = process;
        return r;
    }

    static Core::ProcessSample node(qint32 pid, Core::Date startTime)
    {
        Core::ProcessSample p;
        p.pid = pid;
        p.uid = quint32(::getuid());
        p.name = "node";
        p.arguments = {"node", "server.js"};
        p.startTime = startTime;
        return p;
    }

    // Shares the row, or says why not; unshares again what got shared.
    std::optional<QString> tryShare(const PortRow &r)
    {
        store().setShareError(std::nullopt);
        QCoro::waitFor(store().toggleShare(r.port.port, r));
        const std::optional<QString> error = store().shareError();
        if (store().shared().contains(r.port.port))
            QCoro::waitFor(store().toggleShare(r.port.port, r));
        return error;
    }

    TempHome home;
    std::unique_ptr<TestEnvironment> services = std::make_unique<TestEnvironment>();
    std::unique_ptr<AppModel> model;
    QList<quint16> asked;
};

} // namespace

// What the listener answers decides, not what its process is called: no web
// server, a debugger, or a database's or cluster's HTTP API is refused
// before the user is asked.
TEST_F(LocalhostShareRefusalTest, RefusesWhatIsNoWebServerOrADebuggerBeforeAsking)
{
    struct Case {
        const char *name;
        std::string answer;
        Core::PortHealth health;
        std::optional<QString> refusal;
    };
    for (const Case &c : {
             Case{"the Node inspector, known by its version record", inspectorAnswer, Core::PortHealth::healthy(400),
                  inspectorRefusal},
             Case{"a TCP-only server", "+OK ready\r\n", Core::PortHealth::service("TCP service"),
                  "Only web servers can be shared."},
             Case{"a CouchDB-style welcome", couchWelcome, Core::PortHealth::healthy(200), "CouchDB" + databaseText},
             Case{"an Elasticsearch cluster banner", elasticBanner, Core::PortHealth::healthy(200),
                  "Elasticsearch" + databaseText},
             Case{"a Kubernetes API discovery document", kubernetesPaths, Core::PortHealth::healthy(200),
                  "The Kubernetes API" + databaseText},
             Case{"a web server", webAnswer, Core::PortHealth::healthy(200), std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        asked.clear();
        LoopbackServer server(LoopbackServer::Mode::answerThenClose);
        server.answer = c.answer;
        EXPECT_EQ(tryShare(row(server.port(), c.health, node(4242, Core::Date(1000)))), c.refusal);
        EXPECT_EQ(asked, c.refusal ? QList<quint16>{} : QList<quint16>{server.port()});
    }
}

// A debugger switched on through the environment of the user's own process
// refuses its web server; the switch is read only from the very process the
// snapshot showed.
TEST_F(LocalhostShareRefusalTest, ADebugSwitchInTheProcessEnvironmentRefusesItsServer)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NODE_OPTIONS", "--inspect=127.0.0.1:9230");
    child.setProcessEnvironment(environment);
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    const auto pid = qint32(child.processId());
    const auto live = Platform::ProcTable::readProcess(pid);
    ASSERT_TRUE(live.has_value());

    LoopbackServer server(LoopbackServer::Mode::answerThenClose);
    server.answer = webAnswer;
    EXPECT_EQ(tryShare(row(server.port(), Core::PortHealth::healthy(200), node(pid, live->startTime))),
              inspectorRefusal);
    EXPECT_TRUE(asked.isEmpty());

    // The same pid with another start time is another process: its
    // environment is not this one's.
    EXPECT_EQ(tryShare(row(server.port(), Core::PortHealth::healthy(200),
                           node(pid, Core::Date{live->startTime.secondsSince1970 + 5}))),
              std::nullopt);
    EXPECT_EQ(asked, QList<quint16>{server.port()});

    child.kill();
    child.waitForFinished();
}
