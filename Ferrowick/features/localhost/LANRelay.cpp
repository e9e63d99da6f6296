/*
 * Lets the local network reach a server on this computer by listening on the LAN address and
 * relaying each connection to loopback. The calls that concern a share only queue a job on the
 * relay's thread and answer through a future; that thread alone touches the table of shares, so
 * the table needs no lock. The table maps a server's port to the port and address really listened
 * on, and stop and pairCount find the listener through it. share checks the port itself, but knows
 * nothing of the process behind it: the refusal that takes a process is a separate call for the
 * caller to make.
 */
#include "Ferrowick/features/localhost/LANRelay.h"

#include "Core/KnownService.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Platform/base/DescriptorLimit.h"
#include "Platform/net/NetInterfaces.h"
#include "Platform/net/TcpRelay.h"

#include <QPromise>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <variant>

namespace {

// Ports of debuggers and remote-admin endpoints: whoever reaches one can run
// code on this computer.
const QHash<quint16, QString> &adminPorts()
{
    static const QHash<quint16, QString> ports{
        {9229, QStringLiteral("The Node.js inspector")}, {9222, QStringLiteral("The browser's remote debugger")},
        {5005, QStringLiteral("The Java debugger")},     {5678, QStringLiteral("The Python debugger")},
        {2345, QStringLiteral("The Go debugger")},       {2375, QStringLiteral("The Docker API")},
        {2376, QStringLiteral("The Docker API")},
    };
    // Returned by reference to one static table, because callers compare constFind from one call
    // with cend from another; copies would give iterators of different containers.
    return ports;
}

// Servers of databases and clusters that speak HTTP, by program name: their
// APIs hand out every record, or the cluster, to whoever reaches them.
const QHash<QString, QString> &apiServers()
{
    // The lookup is exact and case-sensitive, so variants such as clickhouse-server need an entry
    // of their own.
    static const QHash<QString, QString> names{
        {QStringLiteral("couchdb"), QStringLiteral("CouchDB")},
        {QStringLiteral("elasticsearch"), QStringLiteral("Elasticsearch")},
        {QStringLiteral("opensearch"), QStringLiteral("OpenSearch")},
        {QStringLiteral("influxd"), QStringLiteral("InfluxDB")},
        {QStringLiteral("clickhouse"), QStringLiteral("ClickHouse")},
        {QStringLiteral("clickhouse-server"), QStringLiteral("ClickHouse")},
        {QStringLiteral("arangod"), QStringLiteral("ArangoDB")},
        {QStringLiteral("cockroach"), QStringLiteral("CockroachDB")},
        {QStringLiteral("etcd"), QStringLiteral("etcd")},
        {QStringLiteral("consul"), QStringLiteral("Consul")},
        {QStringLiteral("vault"), QStringLiteral("Vault")},
        {QStringLiteral("nomad"), QStringLiteral("Nomad")},
        {QStringLiteral("kube-apiserver"), QStringLiteral("The Kubernetes API")},
        {QStringLiteral("k3s"), QStringLiteral("The Kubernetes API")},
        {QStringLiteral("k3s-server"), QStringLiteral("The Kubernetes API")},
        {QStringLiteral("k0s"), QStringLiteral("The Kubernetes API")},
    };
    return names;
}

// The same run by a virtual machine, known by what it was told to run (the
// JVM's main class, the Erlang VM's release).
std::optional<QString> apiServerRunBy(const QString &program, const QStringList &arguments)
{
    // These are matched anywhere inside an argument, whatever the program is called:
    // org.elasticsearch.bootstrap.Elasticsearch contains the first one and yields Elasticsearch.
    static const std::pair<QLatin1String, QLatin1String> jvm[] = {
        {QLatin1String("org.elasticsearch."), QLatin1String("Elasticsearch")},
        {QLatin1String("org.opensearch."), QLatin1String("OpenSearch")},
        {QLatin1String("org.apache.solr."), QLatin1String("Solr")},
        {QLatin1String("-Dsolr."), QLatin1String("Solr")},
        {QLatin1String("org.neo4j."), QLatin1String("Neo4j")},
        {QLatin1String("org.apache.cassandra."), QLatin1String("Cassandra")},
    };
    static const std::pair<QLatin1String, QLatin1String> erlang[] = {
        {QLatin1String("couchdb"), QLatin1String("CouchDB")},
        {QLatin1String("rabbit"), QLatin1String("RabbitMQ")},
    };
    // The Erlang fragments are ordinary words that could turn up in any program's arguments, such
    // as a file path, so they count only when the program is the Erlang VM. The prefix also covers
    // names like beam.smp.
    const bool beam = program.startsWith(QLatin1String("beam"));
    for (const QString &argument : arguments) {
        for (const auto &[part, name] : jvm)
            if (argument.contains(part))
                return QString(name);
        if (beam)
            for (const auto &[part, name] : erlang)
                if (argument.contains(part))
                    return QString(name);
    }
    return std::nullopt;
}

// Tools that serve an API with the user's own rights when told to: a proxy
// to the cluster with the user's credentials, a metrics store that takes
// orders over HTTP.
std::optional<QString> apiServerTold(const QString &program, const QStringList &arguments)
{
    // contains compares whole arguments, so kubectl is refused when proxy is an argument by itself
    // and passes for its other commands.
    if (program == u"kubectl" && arguments.contains(QStringLiteral("proxy")))
        return QStringLiteral("The Kubernetes API");
    if (program == u"prometheus")
        for (const QString &argument : arguments)
            if (argument.startsWith(QLatin1String("--web.enable-admin-api")) ||
                argument.startsWith(QLatin1String("--web.enable-lifecycle")))
                return QStringLiteral("The Prometheus admin API");
    return std::nullopt;
}

// A container engine: whoever reaches its API runs what they like here.
std::optional<QString> engineServer(const QString &program, const QStringList &arguments)
{
    if (program == u"dockerd")
        return QStringLiteral("The Docker API");
    // podman is also an everyday command-line tool, so it counts only when told to run as a
    // service; dockerd needs no such test.
    if (program == u"podman" && arguments.contains(QStringLiteral("service")))
        return QStringLiteral("The Podman API");
    return std::nullopt;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A shared port: the listener relaying it and the address it is bound to.
struct Share {
    // The relay knows its listeners by this port, not by the server's own port, which is the key
    // in shares.
    quint16 listenPort = 0;
    QString bindIP;
};

} // namespace

struct LANRelay::Impl {
    // May be empty; share then answers as if there were no LAN.
    LanLookup lookup;
    // Relay thread only.
    QHash<quint16, Share> shares;
    // Last, so its threads end before the rest goes.
    Platform::TcpRelay relay;

    Impl(LanLookup l, Clock clock) : lookup(std::move(l)), relay(options(std::move(clock))) {}

    // Static because it runs while relay is being initialised and needs nothing from the object.
    static Platform::TcpRelay::Options options(Clock clock)
    {
        Platform::TcpRelay::Options o;
        o.clock = std::move(clock);
        o.idleTimeout = idleTimeout;
        return o;
    }

    // Queues a job for the relay's thread and returns a future for its result. The promise is
    // shared because QPromise can only be moved, while the callable around it may have to be
    // copied. If the callable is destroyed without having run, the promise goes with it and the
    // future ends up cancelled.
    template <typename T>
    QFuture<T> post(std::function<T()> job)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        relay.post([promise, job = std::move(job)] {
            // A void job has no result to add. For the others the result has to be added before
            // finish, since a finished promise takes no more results.
            if constexpr (std::is_void_v<T>)
                job();
            else
                promise->addResult(job());
            promise->finish();
        });
        return future;
    }

    // A listener on the LAN address is also reachable through VPNs,
    // container bridges and other interfaces: only the bound interface's own
    // subnet gets through, and only so many at once, fewer from any one host,
    // so no host keeps the others out.
    static Platform::TcpRelay::Admit admission(const Core::LanAddress::Choice &bind)
    {
        in_addr local{};
        inet_pton(AF_INET, bind.ip.toLatin1().constData(), &local);
        // The clamp keeps the shift below within range, and prefix 0 is handled apart because
        // shifting a 32-bit value by 32 is undefined. A prefix of 24 shifts by 8 and gives
        // 0xFFFFFF00, so a peer has to match in the first three bytes.
        const int prefix = std::clamp(bind.prefixLength, 0, 32);
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        // The mask has its bits at the high end, so the address is brought to host order first;
        // the peer passed to the callback has to be in host order too.
        const quint32 network = ntohl(local.s_addr) & mask;
        return [mask, network](quint32 peer, int pairs, int peerPairs) {
            return (peer & mask) == network && pairs < maxPairs && peerPairs < maxPairsPerPeer;
        };
    }

    // Runs on the relay's thread. The checks go from the existing share through the refused ports
    // to the network, and a listener is opened only once all of them have passed.
    ShareResult share(quint16 port, bool ipv6)
    {
        // Sharing a port again returns the port already in use and opens no second listener. The
        // address and the ipv6 choice of the first call stay in force until stop.
        if (const auto existing = shares.constFind(port); existing != shares.cend())
            return {existing->listenPort, std::nullopt};
        if (auto refused = refusal(port))
            return {0, refused};
        const auto lan = lookup ? lookup() : std::nullopt;
        if (!lan)
            return {0, RelayError{RelayError::Kind::noLAN, {}}};
        QList<quint16> candidates;
        // The preferred port is the server's own plus a fixed offset. It is left out when the sum
        // would exceed 65535, since the cast would wrap it round to an unrelated low port.
        if (port <= 65535 - portOffset)
            candidates << quint16(port + portOffset);
        // Port 0 asks the system for any free port, the fallback when the preferred one is left
        // out or can't be opened.
        candidates << 0;
        // The server sees its peers come from this computer's LAN address,
        // never from loopback: a server that trusts loopback (an admin page,
        // a debug toolbar) must not trust the network through the share.
        const QString source = ipv6 ? lan->ipv6 : lan->ip;
        if (source.isEmpty())
            return {0, RelayError{RelayError::Kind::noLANv6, {}}};
        const Platform::TcpRelay::Target target{ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"), port,
                                                source};
        // The list of candidates is never empty, so this holds a real system error by the time it
        // is returned; after two failures it is the second one's.
        RelayError last;
        for (quint16 candidate : candidates) {
            // The listener stands on the IPv4 address even for an IPv6 server; only the connection
            // from the relay to the server uses IPv6.
            const auto made = relay.listen(lan->ip, candidate, target, admission(*lan));
            if (const int *error = std::get_if<int>(&made)) {
                last = RelayError{RelayError::Kind::system, systemReason(*error)};
                continue;
            }
            const quint16 listenPort = std::get<quint16>(made);
            // Recorded only after the listener is open, so a failed share leaves no entry behind
            // and a later call starts afresh. The port comes from the result because candidate may
            // have been 0.
            shares.insert(port, Share{listenPort, lan->ip});
            return {listenPort, std::nullopt};
        }
        return {0, last};
    }
};

// What name holds depends on the kind: for the two refusals it is the subject of the sentence, for
// a system error the complete message.
QString LANRelay::RelayError::errorDescription() const
{
    switch (kind) {
    case Kind::knownService:
        return name + QStringLiteral(" isn't shared: it usually trusts local connections without a password, so "
                                     "anyone on the network would get full access.");
    case Kind::adminEndpoint:
        return name + QStringLiteral(" isn't shared: it is a debugger or admin endpoint, so anyone on the network "
                                     "could run code on this computer.");
    case Kind::notWebServer: return QStringLiteral("Only web servers can be shared.");
    case Kind::noLAN: return QStringLiteral("This computer isn't on a Wi-Fi or Ethernet network.");
    case Kind::noLANv6:
        return QStringLiteral("This server listens on IPv6 only, and this computer has no IPv6 address on its network "
                              "to share it from.");
    case Kind::system: return name;
    }
    return name;
}

LANRelay::LanLookup LANRelay::systemLookup()
{
    // The interfaces are listed on each call of the returned function, so a new share sees the
    // network as it is at that moment.
    return [] { return Core::LanAddress::choose(Platform::NetInterfaces::list()); };
}

LANRelay::LANRelay(LanLookup lookup, Clock clock)
{
    // Every relayed pair holds six descriptors.
    Platform::DescriptorLimit::raiseToHard();
    // Created here rather than in an initialiser list, so the descriptor limit is raised before
    // the relay exists.
    d = std::make_unique<Impl>(std::move(lookup), std::move(clock));
}

LANRelay::~LANRelay() = default;

QFuture<LANRelay::ShareResult> LANRelay::share(quint16 port, bool ipv6)
{
    return d->post<ShareResult>([this, port, ipv6] { return d->share(port, ipv6); });
}

QFuture<std::optional<QString>> LANRelay::bindIP(quint16 port)
{
    return d->post<std::optional<QString>>([this, port]() -> std::optional<QString> {
        if (const auto it = d->shares.constFind(port); it != d->shares.cend())
            return it->bindIP;
        return std::nullopt;
    });
}

QFuture<void> LANRelay::stop(quint16 port)
{
    return d->post<void>([this, port] {
        // Stopping a port that isn't shared does nothing. The listener is closed before the entry
        // is erased, because the entry holds the port needed to close it.
        if (const auto it = d->shares.constFind(port); it != d->shares.cend()) {
            d->relay.close(it->listenPort);
            d->shares.erase(it);
        }
    });
}

QFuture<int> LANRelay::pairCount(quint16 port)
{
    return d->post<int>([this, port] {
        const auto it = d->shares.constFind(port);
        // An unshared port counts as having no pairs rather than as an error.
        return it == d->shares.cend() ? 0 : d->relay.pairCount(it->listenPort);
    });
}

// Judges by the port number alone, so it catches a service only on its usual port; the overload
// for a process covers servers that were moved elsewhere.
std::optional<LANRelay::RelayError> LANRelay::refusal(quint16 port)
{
    if (const auto name = Core::KnownService::name(port))
        return RelayError{RelayError::Kind::knownService, *name};
    if (const auto it = adminPorts().constFind(port); it != adminPorts().cend())
        return RelayError{RelayError::Kind::adminEndpoint, *it};
    return std::nullopt;
}

std::optional<LANRelay::RelayError> LANRelay::refusal(const Core::ProcessSample &process)
{
    // The last part of the path: /usr/bin/dockerd gives dockerd. An empty path gives an empty
    // name, and the process's own name is then what is left to match.
    const QString exeName = process.path.section(u'/', -1);
    if (ProcessControl::sparedNames().contains(process.name) || ProcessControl::sparedNames().contains(exeName))
        return RelayError{RelayError::Kind::knownService, process.name};
    const QStringList arguments = process.arguments.toList();
    // Both names are tried because a process may go by another name than its executable; the
    // executable's comes first and so decides the wording when both match.
    for (const QString &program : {exeName, process.name}) {
        if (const auto it = apiServers().constFind(program); it != apiServers().cend())
            return RelayError{RelayError::Kind::knownService, *it};
        if (const auto name = apiServerRunBy(program, arguments))
            return RelayError{RelayError::Kind::knownService, *name};
        if (const auto name = apiServerTold(program, arguments))
            return RelayError{RelayError::Kind::knownService, *name};
        // Reported as an admin endpoint, unlike the three checks above, so the user reads that
        // others could run code here rather than that a password is missing.
        if (const auto name = engineServer(program, arguments))
            return RelayError{RelayError::Kind::adminEndpoint, *name};
    }
    for (const QString &argument : arguments) {
        // Debugger options can open a port of any number, which the port table would miss. The
        // prefix also covers --inspect-brk and --inspect=9230, while jdwp is searched for inside
        // the argument because it follows a prefix, as in -agentlib:jdwp.
        if (argument.startsWith(QLatin1String("--inspect")) ||
            argument.startsWith(QLatin1String("--remote-debugging-port")) || argument.contains(QLatin1String("jdwp")))
            return RelayError{RelayError::Kind::adminEndpoint, process.name};
    }
    return std::nullopt;
}

// Makes the same choice as systemLookup, so on an unchanged network it names the address a share
// with that lookup would be bound to.
std::optional<QString> lanIPAddress()
{
    if (const auto choice = Core::LanAddress::choose(Platform::NetInterfaces::list()))
        return choice->ip;
    return std::nullopt;
}
