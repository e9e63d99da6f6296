#include "Ferrowick/features/localhost/ShareEligibility.h"

#include "Core/HealthClassifier.h"
#include "Core/KnownService.h"

#include <QRegularExpression>

namespace ShareEligibility {

namespace {

using RelayError = LANRelay::RelayError;

RelayError debugger(const QString &name) { return RelayError{RelayError::Kind::adminEndpoint, name}; }
RelayError database(const QString &name) { return RelayError{RelayError::Kind::knownService, name}; }
RelayError admin(const QString &name) { return RelayError{RelayError::Kind::adminEndpoint, name}; }

bool hasValue(const QHash<QString, QString> &switches, const QString &name, QLatin1String part)
{
    return switches.value(name).contains(part, Qt::CaseInsensitive);
}

// A runtime told through its environment to open a debugger.
std::optional<RelayError> switchedOn(const QHash<QString, QString> &switches)
{
    if (hasValue(switches, QStringLiteral("NODE_OPTIONS"), QLatin1String("--inspect")))
        return debugger(QStringLiteral("The Node.js inspector"));
    for (const char *name : {"JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS", "_JAVA_OPTIONS"}) {
        if (hasValue(switches, QLatin1String(name), QLatin1String("jdwp")))
            return debugger(QStringLiteral("The Java debugger"));
    }
    const QString rubyOpen = switches.value(QStringLiteral("RUBY_DEBUG_OPEN")).trimmed();
    if ((!rubyOpen.isEmpty() && rubyOpen != u"false" && rubyOpen != u"0") ||
        hasValue(switches, QStringLiteral("RUBYOPT"), QLatin1String("debug/open")))
        return debugger(QStringLiteral("The Ruby debugger"));
    // Without its PIN, Werkzeug's debugger runs Python for whoever opens its
    // console.
    if (switches.value(QStringLiteral("WERKZEUG_DEBUG_PIN")).trimmed().compare(u"off", Qt::CaseInsensitive) == 0)
        return debugger(QStringLiteral("The Werkzeug debugger"));
    return std::nullopt;
}

// A debugger's HTTP endpoint describes itself at /json/version with the
// protocol it speaks; a web app has no reason to.
std::optional<RelayError> versionRecord(const QByteArray &answer)
{
    if (!answer.startsWith("HTTP/"))
        return std::nullopt;
    if (!answer.contains("\"Protocol-Version\"") && !answer.contains("\"webSocketDebuggerUrl\""))
        return std::nullopt;
    if (answer.contains("\"node.js/"))
        return debugger(QStringLiteral("The Node.js inspector"));
    return debugger(QStringLiteral("The remote debugger"));
}

// An HTTP answer: its header names (lower case) with their values, and as
// much of its body as came.
struct HttpAnswer {
    QHash<QByteArray, QByteArray> headers;
    QString body;
};

std::optional<HttpAnswer> parseHttp(const QByteArray &answer)
{
    if (!answer.startsWith("HTTP/"))
        return std::nullopt;
    qsizetype end = answer.indexOf("\r\n\r\n");
    qsizetype gap = 4;
    if (end < 0) {
        end = answer.indexOf("\n\n");
        gap = 2;
    }
    HttpAnswer out;
    const QList<QByteArray> lines = (end < 0 ? answer : answer.left(end)).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            out.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    if (end >= 0)
        out.body = QString::fromUtf8(answer.mid(end + gap));
    return out;
}

// What the headers say the server is.
std::optional<RelayError> namedByHeaders(const HttpAnswer &http)
{
    const QByteArray server = http.headers.value("server");
    const auto has = [&](const char *name) { return http.headers.contains(name); };
    if (server.startsWith("CouchDB/"))
        return database(QStringLiteral("CouchDB"));
    if (http.headers.value("x-elastic-product") == "Elasticsearch")
        return database(QStringLiteral("Elasticsearch"));
    if (has("x-influxdb-version") || has("x-influxdb-build"))
        return database(QStringLiteral("InfluxDB"));
    if (server.startsWith("ArangoDB"))
        return database(QStringLiteral("ArangoDB"));
    for (auto it = http.headers.cbegin(); it != http.headers.cend(); ++it)
        if (it.key().startsWith("x-clickhouse-"))
            return database(QStringLiteral("ClickHouse"));
    if (server.startsWith("Docker/") || has("docker-experimental"))
        return admin(QStringLiteral("The Docker API"));
    if (server.startsWith("Libpod/") || has("libpod-api-version"))
        return admin(QStringLiteral("The Podman API"));
    return std::nullopt;
}

// What the body says: the shapes these APIs give their front page.
std::optional<RelayError> namedByBody(const QString &body)
{
    struct Shape {
        QRegularExpression pattern;
        QString name;
    };
    static const Shape shapes[] = {
        // A welcome record.
        {QRegularExpression(QStringLiteral(R"re("couchdb"\s*:\s*"Welcome")re")), QStringLiteral("CouchDB")},
        {QRegularExpression(QStringLiteral(R"re("express-pouchdb"\s*:\s*"Welcome")re")),
         QStringLiteral("PouchDB Server")},
        // A search cluster's banner, or its refusal when it asks for a login.
        {QRegularExpression(QStringLiteral(R"re("distribution"\s*:\s*"opensearch"|"tagline"\s*:\s*"The OpenSearch)re")),
         QStringLiteral("OpenSearch")},
        {QRegularExpression(QStringLiteral(
             R"re("tagline"\s*:\s*"You Know, for Search"|"cluster_uuid"\s*:|"type"\s*:\s*"security_exception")re")),
         QStringLiteral("Elasticsearch")},
        // A cluster API's discovery documents and status records.
        {QRegularExpression(QStringLiteral(R"re("kind"\s*:\s*"(APIVersions|APIGroupList|APIResourceList)")re")),
         QStringLiteral("The Kubernetes API")},
        {QRegularExpression(QStringLiteral(R"re("paths"\s*:\s*\[(?=[^\]]*"/api/v1")(?=[^\]]*"/apis"))re")),
         QStringLiteral("The Kubernetes API")},
        {QRegularExpression(QStringLiteral(R"re("kind"\s*:\s*"Status"[\s\S]*"apiVersion"\s*:\s*"v1")re")),
         QStringLiteral("The Kubernetes API")},
        {QRegularExpression(QStringLiteral(R"re("neo4j_version"\s*:)re")), QStringLiteral("Neo4j")},
        {QRegularExpression(QStringLiteral(R"re(<title>\s*RabbitMQ Management\s*</title>)re"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("RabbitMQ UI")},
    };
    for (const Shape &shape : shapes)
        if (shape.pattern.match(body).hasMatch())
            return database(shape.name);
    return std::nullopt;
}

// A database's or a cluster's HTTP API, known by its answer to `rootRequest`.
std::optional<RelayError> apiAnswer(const QByteArray &answer)
{
    const std::optional<HttpAnswer> http = parseHttp(answer);
    if (!http)
        return std::nullopt;
    if (auto refused = namedByHeaders(*http))
        return refused;
    return namedByBody(http->body);
}

// The ports database and cluster APIs keep inside a container, where only
// the host side is moved.
std::optional<QString> apiPort(quint16 port)
{
    static const QHash<quint16, QString> ports{
        {6443, QStringLiteral("The Kubernetes API")},
        {8500, QStringLiteral("Consul")},
        {8200, QStringLiteral("Vault")},
        {4646, QStringLiteral("Nomad")},
        {8123, QStringLiteral("ClickHouse")},
        {7474, QStringLiteral("Neo4j")},
        {8529, QStringLiteral("ArangoDB")},
    };
    const auto it = ports.constFind(port);
    return it == ports.cend() ? std::nullopt : std::optional(*it);
}

// A container whose image is a database's or a cluster's API server, by the
// image's own name (its last part without the tag): a web app whose name
// only contains one ("vaultwarden") is none.
std::optional<QString> apiImage(const Core::Container &container)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("couchdb"), QStringLiteral("CouchDB")},
        {QStringLiteral("opensearch"), QStringLiteral("OpenSearch")},
        {QStringLiteral("influxdb"), QStringLiteral("InfluxDB")},
        {QStringLiteral("clickhouse-server"), QStringLiteral("ClickHouse")},
        {QStringLiteral("neo4j"), QStringLiteral("Neo4j")},
        {QStringLiteral("arangodb"), QStringLiteral("ArangoDB")},
        {QStringLiteral("cockroach"), QStringLiteral("CockroachDB")},
        {QStringLiteral("etcd"), QStringLiteral("etcd")},
        {QStringLiteral("consul"), QStringLiteral("Consul")},
        {QStringLiteral("vault"), QStringLiteral("Vault")},
        {QStringLiteral("nomad"), QStringLiteral("Nomad")},
        {QStringLiteral("k3s"), QStringLiteral("The Kubernetes API")},
    };
    const QString name = container.shortImage().section(u'@', 0, 0).section(u':', 0, 0).toLower();
    if (const auto it = names.constFind(name); it != names.cend())
        return *it;
    // kind's nodes run the cluster's API server.
    if (container.image.contains(QLatin1String("kindest/node")))
        return QStringLiteral("The Kubernetes API");
    return std::nullopt;
}

// Everything but the version answer, the most telling reason first: a
// database or a debugger is named as one even though it is no web server.
std::optional<RelayError> beforeVersion(const Listener &listener)
{
    if (auto refused = LANRelay::refusal(listener.port))
        return refused;
    // A published database, debugger or API keeps its own port inside the
    // container, and its image says what it is, whatever port the host
    // forwards.
    if (listener.containerPort) {
        if (auto refused = LANRelay::refusal(*listener.containerPort))
            return refused;
        if (const auto name = apiPort(*listener.containerPort))
            return database(*name);
    }
    if (listener.container && listener.container->isDatabase())
        return database(listener.container->shortImage());
    if (listener.container) {
        if (const auto name = apiImage(*listener.container))
            return database(*name);
    }
    if (listener.process) {
        if (auto refused = LANRelay::refusal(*listener.process))
            return refused;
    }
    if (auto refused = switchedOn(listener.switches))
        return refused;
    if (!Core::HealthClassifier::answeredHTTP(listener.health))
        return RelayError{RelayError::Kind::notWebServer, {}};
    return std::nullopt;
}

} // namespace

const QSet<QString> &switchNames()
{
    static const QSet<QString> names{
        QStringLiteral("NODE_OPTIONS"),       QStringLiteral("JAVA_TOOL_OPTIONS"), QStringLiteral("JDK_JAVA_OPTIONS"),
        QStringLiteral("_JAVA_OPTIONS"),      QStringLiteral("RUBY_DEBUG_OPEN"),   QStringLiteral("RUBYOPT"),
        QStringLiteral("WERKZEUG_DEBUG_PIN"),
    };
    return names;
}

QByteArray versionRequest()
{
    return QByteArrayLiteral("GET /json/version HTTP/1.0\r\n"
                             "Host: localhost\r\n"
                             "User-Agent: Ferrowick\r\n"
                             "Connection: close\r\n"
                             "\r\n");
}

QByteArray rootRequest() { return Core::HealthClassifier::request().toUtf8(); }

std::optional<LANRelay::RelayError> refusal(const Listener &listener)
{
    if (auto refused = beforeVersion(listener))
        return refused;
    if (listener.versionAnswer)
        if (auto refused = versionRecord(*listener.versionAnswer))
            return refused;
    if (listener.rootAnswer)
        return apiAnswer(*listener.rootAnswer);
    return std::nullopt;
}

} // namespace ShareEligibility
