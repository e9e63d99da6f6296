/*
 * Checks the fixed table of service ports and the pattern for database images. byPort() gives the
 * raw entries, including one guess marked by a trailing question mark, while name() answers with
 * firm names and gives nothing for a guess or an unlisted port.
 */
#include "Core/KnownService.h"
#include "common/Table.h"

#include <QRegularExpression>
#include <QSet>

using namespace Core;

TEST(KnownService, NameSkipsUnknownAndGuessedPorts)
{
    struct Row {
        quint16 port;
        std::optional<QString> service;
    };
    TestTable::forEach<Row>(
        {
            {5432, "Postgres"},
            {3306, "MySQL"},
            {3307, "MySQL"},
            {6379, "Redis"},
            {6380, "Redis"},
            {9200, "Elasticsearch"},
            {9300, "Elasticsearch"},
            {25, "SMTP"},
            {1025, "SMTP"},
            {15672, "RabbitMQ UI"},
            {22, "SSH"},
            {3000, std::nullopt},
            {0, std::nullopt},
            {65535, std::nullopt},
            // Listed, but only as a guess.
            {5000, std::nullopt},
        },
        [](const Row &r) { EXPECT_EQ(KnownService::name(r.port), r.service) << r.port; });
    // The guess is still in the raw table with its mark, so name() filters it out on lookup.
    EXPECT_EQ(KnownService::byPort().value(5000), "Flask?");
}

TEST(KnownService, TableHasThirtyPortsAndOnlyOneGuess)
{
    const auto &table = KnownService::byPort();
    EXPECT_EQ(table.size(), 30);
    QList<quint16> guesses;
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->endsWith('?'))
            guesses.append(it.key());
    // A further entry ending in a question mark would silently lose its name in name(), so the
    // list of guesses is pinned.
    EXPECT_EQ(guesses, QList<quint16>{5000});
    // Compares addresses: both calls must refer to one shared table, not to a fresh copy.
    EXPECT_EQ(&table, &KnownService::byPort());
}

TEST(KnownService, DatabaseImagePatternIsAPlainAlternation)
{
    EXPECT_EQ(KnownService::dbImagePattern.size(), 80);
    // The pattern itself is only text; ignoring case comes from the option given here.
    const QRegularExpression re(QString(KnownService::dbImagePattern), QRegularExpression::CaseInsensitiveOption);
    ASSERT_TRUE(re.isValid());
    EXPECT_TRUE(re.match("bitnami/postgresql:16").hasMatch());
    EXPECT_TRUE(re.match("valkey/valkey").hasMatch());
    EXPECT_FALSE(re.match("nginx:alpine").hasMatch());
}
