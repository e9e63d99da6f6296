/*
 * Builds PortHealth values through their factory functions and checks the text and the two flags
 * each one reports. A second test covers equality and use in a QSet, where both the state and its
 * payload must count.
 */
#include "Core/PortHealth.h"
#include "common/Table.h"

#include <QSet>

using Core::PortHealth;

// The status number does not affect the healthy flag: 404 and even -7 report true, and the number
// only appears in the summary. A service is not healthy, so callers have to ask for the two flags
// separately.
TEST(PortHealth, SummaryAndFlags)
{
    struct Row {
        const char *name;
        PortHealth health;
        QString summary;
        bool healthy;
        bool service;
    };
    TestTable::forEach<Row>(
        {
            {"unknown", PortHealth::unknown(), QString::fromUtf8("Checking\u2026"), false, false},
            {"ok", PortHealth::healthy(200), "HTTP 200", true, false},
            {"4xx is still healthy", PortHealth::healthy(404), "HTTP 404", true, false},
            {"negative status", PortHealth::healthy(-7), "HTTP -7", true, false},
            {"unhealthy", PortHealth::unhealthy("Connection refused"), "Connection refused", false, false},
            {"service", PortHealth::service("Postgres"), "Postgres", false, true},
        },
        [](const Row &r) {
            EXPECT_EQ(r.health.summary(), r.summary);
            EXPECT_EQ(r.health.isHealthy(), r.healthy);
            EXPECT_EQ(r.health.isService(), r.service);
        });
    // One ellipsis character, not three full stops.
    EXPECT_EQ(PortHealth::unknown().summary().size(), 9);
}

TEST(PortHealth, EqualityIsByCaseAndPayload)
{
    EXPECT_EQ(PortHealth(), PortHealth::unknown());
    EXPECT_EQ(PortHealth::healthy(200), PortHealth::healthy(200));
    EXPECT_NE(PortHealth::healthy(200), PortHealth::healthy(404));
    EXPECT_NE(PortHealth::unhealthy("SSH"), PortHealth::service("SSH"));
    EXPECT_EQ(PortHealth::service("Redis"), PortHealth::service(QStringLiteral("Red") + "is"));
    // Five values go in and four stay: the repeated healthy(200) collapses, while unhealthy("x")
    // and service("x") remain apart despite their equal text.
    const QSet<PortHealth> set{PortHealth::unknown(), PortHealth::healthy(200), PortHealth::healthy(200),
                               PortHealth::unhealthy("x"), PortHealth::service("x")};
    EXPECT_EQ(set.size(), 4);
}
