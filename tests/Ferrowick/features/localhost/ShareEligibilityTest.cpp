/*
 * Pins down which local listeners may be shared on the network and which are refused, with the
 * exact wording of each refusal. Small builders make a process, a container and a raw HTTP reply;
 * the rows of one table combine them with a port, a health and an environment into a listener, and
 * state the outcome expected for it. One lambda passes each listener to ShareEligibility::refusal
 * and compares the kind and the text. The evidence is canned and the rows don't build on each
 * other, so a new case needs only a new row.
 */
#include "Ferrowick/features/localhost/ShareEligibility.h"
#include "common/Table.h"

#include <gtest/gtest.h>

namespace {

using Kind = LANRelay::RelayError::Kind;
using Core::PortHealth;

// Builds the process part of a listener. Rows vary the name, path, arguments and owner; the pid
// and start time are fixed because no expectation here turns on them. The uid defaults to an
// ordinary user's 1000. dockerProxy() passes 0 and an empty argument list, so its rows are told
// apart by the container port, the container and the replies instead.
Core::ProcessSample process(const QString &name, const QString &path, const QStringList &arguments, quint32 uid = 1000)
{
    Core::ProcessSample p;
    p.pid = 4321;
    p.uid = uid;
    p.name = name;
    p.path = path;
    p.arguments = arguments;
    p.startTime = Core::Date(1000);
    return p;
}

// Builds a running container from the two values that rows vary. The image can decide alone:
// "docker.io/library/mariadb:11" is refused even with container port 8080, while
// "vaultwarden/server:latest" is shared, so merely containing the word vault is not enough. The
// container port is not stored here but passed to the listener separately, because it can be known
// when the container is not: the row with the engine unreachable has 6379 and no container.
Core::Container container(const QString &name, const QString &image)
{
    Core::Container c;
    c.name = name;
    c.image = image;
    c.state = QStringLiteral("running");
    return c;
}

// A docker-proxy of a rootful engine: root's, so its arguments are not read
// with the snapshot.
Core::ProcessSample dockerProxy() { return process("docker-proxy", "/usr/bin/docker-proxy", {}, 0); }

// A Node.js inspector's reply to the version question. The row without process, environment or
// container shows that this reply alone must give "The Node.js inspector". browserVersion has
// Chrome/ where this one has node.js/ and must give "The remote debugger". Its JSON breaks off
// inside a string, so recognising it can't depend on parsing a complete document.
const QByteArray nodeVersion = "HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n"
                               "Cache-Control: no-cache\r\nContent-Length: 70\r\n\r\n"
                               "{\n  \"Browser\": \"node.js/v20.11.1\",\n  \"Protocol-Version\": \"1.1\"\n}\n";
// Cut where a probe stops reading.
const QByteArray browserVersion =
    "HTTP/1.1 200 OK\r\nContent-Length:521\r\nContent-Type:application/json; "
    "charset=UTF-8\r\n\r\n{\n   \"Browser\": \"Chrome/124.0.6367.60\",\n   "
    "\"Protocol-Version\": \"1.3\",\n   \"User-Agent\": \"Mozilla/5.0 (X11; Linux x86_64)";
// The version reply of an HTTP server that is no inspector, which leaves the decision to the other
// facts. It therefore appears in refused rows, such as Vault on container port 8200, and in shared
// ones, such as the dev server on 5173. Rows without any version reply, such as the TCP-only ones,
// pass std::nullopt instead.
const QByteArray notFound = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<h1>Not found</h1>";

// Front pages of HTTP APIs, as far as a share's question reads them.
QByteArray answer(const QByteArray &statusAndHeaders, const QByteArray &body = {})
{
    // The first argument starts at the status code and must not end with a line break, because the
    // blank line that closes the headers is added here. With "200 OK" and "Ok." the result is the
    // line HTTP/1.1 200 OK, an empty line, then Ok. Without a body the reply stops right after the
    // headers, which is how the CouchDB and InfluxDB rows show that headers alone must be enough.
    return "HTTP/1.1 " + statusAndHeaders + "\r\n\r\n" + body;
}

// The tail of each message expected with Kind::knownService. It begins with a space so that a row
// can put the title straight in front of it, as in "Vault" + databaseText. It is not only for
// databases: the Kubernetes API, Vault, Consul and RabbitMQ rows expect the same words.
const QString databaseText =
    " isn't shared: it usually trusts local connections without a password, so anyone on the network would get full "
    "access.";
// The tail that goes with Kind::adminEndpoint, joined to a title in the same way. The Docker and
// Podman APIs take this one although they are no debuggers, because the text also covers admin
// endpoints.
const QString debuggerText =
    " isn't shared: it is a debugger or admin endpoint, so anyone on the network could run code on this computer.";

// One case: a listener and the verdict expected for it. The listener is filled by position: port,
// health, process, environment, container port, container, version reply and, where a row needs
// it, the front page. The two ports are both plain numbers, so swapping 15432 and 5432 would still
// compile but test something else.
struct Row {
    const char *name;
    ShareEligibility::Listener listener;
    // Checked apart from the message, because one kind covers many titles: Postgres, Redis and
    // Vault are all knownService.
    std::optional<Kind> kind; // absent: shared
    // Compared in full, so title, spelling and punctuation all count. Shared rows leave it empty,
    // and it is not looked at for them.
    QString message;
};

} // namespace

// The order of the reasons matters as much as the reasons. Postgres behind docker-proxy is both a
// database and no web server, since its health is only a TCP service; its row expects
// knownService, so the specific reason must win over "Only web servers can be shared." The same
// goes for debugpy and adminEndpoint. Nor does a good HTTP answer outweigh a debugger: the Java
// app answers 200 on 8080 and is still refused, because JAVA_TOOL_OPTIONS opens a debugger on
// 5005.
TEST(ShareEligibility, SharesWebServersAndRefusesEverythingElseSayingWhy)
{
    using L = ShareEligibility::Listener;
    // The health of a plain HTTP success. Other rows use 307, 400, 401, 403 or 404, none of which
    // may lead to notWebServer, since any such status still comes from an HTTP server. Even
    // unhealthy("HTTP 503") is shared, whereas "No answer" and "Connection refused" with the same
    // process are refused.
    const auto web = PortHealth::healthy(200);
    // A port that takes connections without being known to speak HTTP. On its own it leads to
    // notWebServer, as for vite on 7000. With container port 6379 the listener is refused as Redis
    // instead, even when no container could be looked up. A health that itself says Redis, on a
    // process called cachebox, is expected to get only the general refusal.
    const auto tcp = PortHealth::service("TCP service");
    // The same dev server stands on both sides of the line: refused on 7000 with the TCP health,
    // shared on 5173 with an HTTP answer. A familiar command line is thus not enough to allow
    // sharing.
    const auto vite = process("node", "/usr/bin/node", {"node", "/home/me/shop/node_modules/.bin/vite"});
    // Several rows form near pairs, so keep both halves when a rule changes. With the same flask
    // command, WERKZEUG_DEBUG_PIN set to off is refused and a real PIN is shared. The node:20
    // image is refused with container port 9229 and shared with 3000. JSON of kind Status or
    // APIVersions is refused as the Kubernetes API, while kind Shop is shared. An HTML page that
    // mentions couchdb and elasticsearch in its text is shared, though RabbitMQ's page is known by
    // its HTML.
    TestTable::forEach<Row>(
        {
            // What got through when only names and argument prefixes were looked at.
            {"postgres published by docker-proxy on 15432",
             L{15432, tcp, dockerProxy(), {}, 5432, container("shop-db-1", "postgres:16"), std::nullopt},
             Kind::knownService, "Postgres" + databaseText},
            {"python -m debugpy --listen 5678",
             L{5678,
               tcp,
               process("python3", "/usr/bin/python3.11", {"python3", "-m", "debugpy", "--listen", "5678", "app.py"}),
               {},
               std::nullopt,
               std::nullopt,
               std::nullopt},
             Kind::adminEndpoint, "The Python debugger" + debuggerText},
            {"rdbg --open --port 12345",
             L{12345,
               tcp,
               process("ruby", "/usr/bin/ruby3.1", {"ruby", "/usr/bin/rdbg", "--open", "--port", "12345", "app.rb"}),
               {},
               std::nullopt,
               std::nullopt,
               std::nullopt},
             Kind::notWebServer, "Only web servers can be shared."},
            {"the Node inspector on 9230 through NODE_OPTIONS",
             L{9230,
               PortHealth::healthy(400),
               process("node", "/usr/bin/node", {"node", "server.js"}),
               {{"NODE_OPTIONS", "--inspect=127.0.0.1:9230"}},
               std::nullopt,
               std::nullopt,
               nodeVersion},
             Kind::adminEndpoint, "The Node.js inspector" + debuggerText},
            {"a renamed redis-server",
             L{6400,
               PortHealth::service("Redis"),
               process("cachebox", "/home/me/bin/cachebox", {"cachebox", "--port", "6400"}),
               {},
               std::nullopt,
               std::nullopt,
               std::nullopt},
             Kind::notWebServer, "Only web servers can be shared."},

            // Debuggers that answer HTTP.
            {"an inspector known by its version answer alone",
             L{9230, PortHealth::healthy(400), std::nullopt, {}, std::nullopt, std::nullopt, nodeVersion},
             Kind::adminEndpoint, "The Node.js inspector" + debuggerText},
            {"a browser's remote debugging port",
             L{9333, PortHealth::healthy(404), std::nullopt, {}, std::nullopt, std::nullopt, browserVersion},
             Kind::adminEndpoint, "The remote debugger" + debuggerText},
            {"a web app whose JVM opens a debugger",
             L{8080,
               web,
               process("java", "/usr/lib/jvm/bin/java", {"java", "-jar", "app.jar"}),
               {{"JAVA_TOOL_OPTIONS", "-agentlib:jdwp=transport=dt_socket,server=y,address=*:5005"}},
               std::nullopt,
               std::nullopt,
               notFound},
             Kind::adminEndpoint, "The Java debugger" + debuggerText},
            {"a web app started with the Ruby debugger open",
             L{3000,
               web,
               process("ruby", "/usr/bin/ruby", {"ruby", "bin/rails", "server"}),
               {{"RUBY_DEBUG_OPEN", "true"}},
               std::nullopt,
               std::nullopt,
               notFound},
             Kind::adminEndpoint, "The Ruby debugger" + debuggerText},
            {"a Flask app whose debugger asks no PIN",
             L{5000,
               web,
               process("python3", "/usr/bin/python3", {"python3", "-m", "flask", "run", "--debug"}),
               {{"WERKZEUG_DEBUG_PIN", "off"}},
               std::nullopt,
               std::nullopt,
               notFound},
             Kind::adminEndpoint, "The Werkzeug debugger" + debuggerText},

            // Databases behind docker-proxy, known by the container.
            {"a database image on another container port",
             L{18080, tcp, dockerProxy(), {}, 8080, container("cache", "docker.io/library/mariadb:11"), std::nullopt},
             Kind::knownService, "mariadb:11" + databaseText},
            {"a Kubernetes node of kind",
             L{34567,
               PortHealth::healthy(400),
               dockerProxy(),
               {},
               6443,
               container("kind-control-plane", "kindest/node:v1.29.2"),
               notFound},
             Kind::knownService, "The Kubernetes API" + databaseText},
            {"Vault in a container on another host port",
             L{18200,
               PortHealth::healthy(307),
               dockerProxy(),
               {},
               8200,
               container("vault", "hashicorp/vault:1.15"),
               notFound},
             Kind::knownService, "Vault" + databaseText},
            {"a Consul image whatever its inner port",
             L{18500,
               web,
               dockerProxy(),
               {},
               18500,
               container("consul", "docker.io/hashicorp/consul@sha256:0a1b"),
               notFound},
             Kind::knownService, "Consul" + databaseText},
            {"the Node inspector inside a container",
             L{19229, PortHealth::healthy(404), dockerProxy(), {}, 9229, container("api", "node:20"), notFound},
             Kind::adminEndpoint, "The Node.js inspector" + debuggerText},
            {"a database container port with the engine unreachable",
             L{16379, tcp, dockerProxy(), {}, 6379, std::nullopt, std::nullopt}, Kind::knownService,
             "Redis" + databaseText},

            // Not a web server.
            {"a TCP-only port", L{7000, tcp, vite, {}, std::nullopt, std::nullopt, std::nullopt}, Kind::notWebServer,
             "Only web servers can be shared."},
            {"a silent port",
             L{7001, PortHealth::unhealthy("No answer"), vite, {}, std::nullopt, std::nullopt, std::nullopt},
             Kind::notWebServer, "Only web servers can be shared."},
            {"a refused port",
             L{7002, PortHealth::unhealthy("Connection refused"), vite, {}, std::nullopt, std::nullopt, std::nullopt},
             Kind::notWebServer, "Only web servers can be shared."},
            {"a port not checked yet",
             L{7003, PortHealth::unknown(), vite, {}, std::nullopt, std::nullopt, std::nullopt}, Kind::notWebServer,
             "Only web servers can be shared."},

            // The HTTP APIs of databases, clusters and container engines,
            // known by their front page on a port of no known service.
            {"CouchDB by its server header, the body cut off",
             L{15984,
               web,
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\nServer: CouchDB/3.3.3 (Erlang OTP/25)\r\nContent-Type: application/json")},
             Kind::knownService, "CouchDB" + databaseText},
            {"an OpenSearch banner",
             L{19200,
               web,
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\ncontent-type: application/json",
                      "{\n  \"name\" : \"n1\",\n  \"version\" : {\n    \"distribution\" : \"opensearch\",\n"
                      "    \"number\" : \"2.13.0\"\n  },\n  \"tagline\" : \"The OpenSearch Project: "
                      "https://opensearch.org/\"\n}\n")},
             Kind::knownService, "OpenSearch" + databaseText},
            {"Elasticsearch asking for a login",
             L{19201,
               PortHealth::healthy(401),
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"security\" charset=\"UTF-8\"",
                      "{\"error\":{\"root_cause\":[{\"type\":\"security_exception\",\"reason\":\"missing "
                      "authentication credentials\"}]},\"status\":401}")},
             Kind::knownService, "Elasticsearch" + databaseText},
            {"Elasticsearch by its product header",
             L{19202,
               web,
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\nX-elastic-product: Elasticsearch\r\ncontent-type: application/json")},
             Kind::knownService, "Elasticsearch" + databaseText},
            {"a Kubernetes API refusing an anonymous user",
             L{16443,
               PortHealth::healthy(403),
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("403 Forbidden\r\nContent-Type: application/json",
                      "{\"kind\":\"Status\",\"apiVersion\":\"v1\",\"metadata\":{},\"status\":\"Failure\","
                      "\"message\":\"forbidden: User \\\"system:anonymous\\\" cannot get path \\\"/\\\"\","
                      "\"reason\":\"Forbidden\",\"code\":403}")},
             Kind::knownService, "The Kubernetes API" + databaseText},
            {"a Kubernetes API listing its versions",
             L{18001,
               web,
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\nContent-Type: application/json",
                      "{\"kind\": \"APIVersions\", \"versions\": [\"v1\"]}")},
             Kind::knownService, "The Kubernetes API" + databaseText},
            {"InfluxDB by its headers",
             L{18087,
               PortHealth::healthy(404),
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("404 Not Found\r\nX-Influxdb-Build: OSS\r\nX-Influxdb-Version: v2.7.5")},
             Kind::knownService, "InfluxDB" + databaseText},
            {"ClickHouse's HTTP interface",
             L{18123,
               web,
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\nX-ClickHouse-Summary: {\"read_rows\":\"0\"}", "Ok.\n")},
             Kind::knownService, "ClickHouse" + databaseText},
            {"Neo4j's discovery record",
             L{17474,
               web,
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\nContent-Type: application/json",
                      "{\"bolt_direct\":\"bolt://localhost:7687\",\"neo4j_version\":\"5.19.0\"}")},
             Kind::knownService, "Neo4j" + databaseText},
            {"RabbitMQ's management pages",
             L{15673,
               web,
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\ncontent-type: text/html", "<!DOCTYPE html>\n<html><head><title>RabbitMQ "
                                                           "Management</title>")},
             Kind::knownService, "RabbitMQ UI" + databaseText},
            {"a Docker API on an unusual port",
             L{23750,
               PortHealth::healthy(404),
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("404 Not Found\r\nApi-Version: 1.45\r\nContent-Type: application/json\r\n"
                      "Docker-Experimental: false\r\nOstype: linux\r\nServer: Docker/26.1.4 (linux)",
                      "{\"message\":\"page not found\"}\n")},
             Kind::adminEndpoint, "The Docker API" + debuggerText},
            {"the Podman API",
             L{18888,
               PortHealth::healthy(404),
               std::nullopt,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer(
                   "404 Not Found\r\nApi-Version: 1.41\r\nLibpod-Api-Version: 4.9.3\r\nServer: Libpod/4.9.3 (linux)")},
             Kind::adminEndpoint, "The Podman API" + debuggerText},

            // Web servers.
            {"an HTTP dev server", L{5173, web, vite, {}, std::nullopt, std::nullopt, notFound}, std::nullopt, {}},
            {"a web app's JSON API with kinds and paths of its own",
             L{8081,
               web,
               vite,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\nContent-Type: application/json",
                      "{\"kind\":\"Shop\",\"paths\":[\"/cart\",\"/orders\"],\"cluster\":\"eu\"}")},
             std::nullopt,
             {}},
            {"a page that talks about databases",
             L{8082,
               web,
               vite,
               {},
               std::nullopt,
               std::nullopt,
               notFound,
               answer("200 OK\r\nContent-Type: text/html\r\nServer: uvicorn",
                      "<h1>Notes</h1><p>\"couchdb\" and \"elasticsearch\" compared</p>")},
             std::nullopt,
             {}},
            {"a web server answering 503",
             L{5174, PortHealth::unhealthy("HTTP 503"), vite, {}, std::nullopt, std::nullopt, notFound},
             std::nullopt,
             {}},
            {"a web server whose NODE_OPTIONS open no inspector",
             L{5175, web, vite, {{"NODE_OPTIONS", "--max-old-space-size=4096"}}, std::nullopt, std::nullopt, notFound},
             std::nullopt,
             {}},
            {"a Flask app whose debugger keeps its PIN",
             L{5001,
               web,
               process("python3", "/usr/bin/python3", {"python3", "-m", "flask", "run", "--debug"}),
               {{"WERKZEUG_DEBUG_PIN", "123-456-789"}},
               std::nullopt,
               std::nullopt,
               notFound},
             std::nullopt,
             {}},
            {"a web app whose image only sounds like a cluster's",
             L{18080, web, dockerProxy(), {}, 80, container("passwords", "vaultwarden/server:latest"), notFound},
             std::nullopt,
             {}},
            {"a web container published by docker-proxy",
             L{13000, web, dockerProxy(), {}, 3000, container("shop-web-1", "node:20"), notFound},
             std::nullopt,
             {}},
        },
        [](const Row &row) {
            // An empty result means the listener may be shared; otherwise it carries the kind and
            // the text of the refusal.
            const auto refused = ShareEligibility::refusal(row.listener);
            // This has to be ASSERT rather than EXPECT: it leaves the lambda when only one side
            // holds a value, so the lines below never read an empty optional. On a mismatch it
            // prints what was decided, either the refusal's text or "shared", which tells which
            // rule matched by mistake.
            ASSERT_EQ(refused.has_value(), row.kind.has_value())
                << (refused ? refused->errorDescription().toStdString() : std::string("shared"));
            // Past the assertion both optionals are filled or both are empty, so testing this one
            // covers *row.kind too. A shared row has nothing more to compare.
            if (refused) {
                // EXPECT goes on after a failure, so a wrong kind and a wrong text show up in the
                // same run.
                EXPECT_EQ(refused->kind, *row.kind);
                // This also pins how the title is chosen. For "docker.io/library/mariadb:11" it is
                // the last part of the image path with its tag, "mariadb:11", while the Consul
                // image with a digest gives plain "Consul" and container port 6379 without an
                // image gives "Redis".
                EXPECT_EQ(refused->errorDescription(), row.message);
            }
        });
}
