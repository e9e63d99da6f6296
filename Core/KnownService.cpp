/*
 * Maps port numbers to service names through one fixed table. byPort hands out the table as it
 * stands, guesses included, while name looks up a single port in it and filters the guesses out.
 */
#include "Core/KnownService.h"

namespace Core::KnownService {

// Several ports may carry one name, as 6379 and 6380 both give Redis, so a name does not lead back
// to a single port. The returned reference stays valid until static objects are destroyed at exit.
const QHash<quint16, QString> &byPort()
{
    // Function-local static: built once, thread-safe by the language rules.
    static const QHash<quint16, QString> table{
        {5432, QStringLiteral("Postgres")},
        {6379, QStringLiteral("Redis")},
        {27017, QStringLiteral("MongoDB")},
        {3306, QStringLiteral("MySQL")},
        {3307, QStringLiteral("MySQL")},
        {5672, QStringLiteral("RabbitMQ")},
        {9092, QStringLiteral("Kafka")},
        {2379, QStringLiteral("etcd")},
        {11211, QStringLiteral("Memcached")},
        {1433, QStringLiteral("SQL Server")},
        {5984, QStringLiteral("CouchDB")},
        {9042, QStringLiteral("Cassandra")},
        {4222, QStringLiteral("NATS")},
        {1883, QStringLiteral("MQTT")},
        {6380, QStringLiteral("Redis")},
        {8086, QStringLiteral("InfluxDB")},
        {7687, QStringLiteral("Neo4j")},
        {15672, QStringLiteral("RabbitMQ UI")},
        {9200, QStringLiteral("Elasticsearch")},
        {9300, QStringLiteral("Elasticsearch")},
        {2181, QStringLiteral("ZooKeeper")},
        {4369, QStringLiteral("Erlang EPMD")},
        {5000, QStringLiteral("Flask?")},
        {25, QStringLiteral("SMTP")},
        {1025, QStringLiteral("SMTP")},
        {8025, QStringLiteral("Mailpit")},
        {53, QStringLiteral("DNS")},
        {22, QStringLiteral("SSH")},
        {445, QStringLiteral("SMB")},
        {548, QStringLiteral("AFP")},
    };
    return table;
}

std::optional<QString> name(quint16 port)
{
    const auto &table = byPort();
    const auto it = table.constFind(port);
    // The end test must come first, since the end iterator may not be dereferenced. Port 5432
    // gives Postgres, while 5000 finds "Flask?" and yields nothing.
    if (it == table.constEnd() || it->endsWith(QLatin1Char('?')))
        return std::nullopt;
    return *it;
}

} // namespace Core::KnownService
