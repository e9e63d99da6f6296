/*
 * Checks what a container derives from its plain fields: the short image name and database flag
 * from the image text, the running flag from the state word, and equality together with hashing.
 * The image and equality tests start from a container that withImage fills with a fixed ID.
 */
#include "Core/Container.h"
#include "common/Table.h"

#include <QSet>

using Core::Container;

namespace {
Container withImage(const QString &image)
{
    Container c;
    c.id = "abc";
    c.image = image;
    return c;
}
} // namespace

TEST(Container, ImageRules)
{
    struct Row {
        QString image;
        QString shortImage;
        bool database;
    };
    // The short name is the last non-empty piece between slashes, tag included, so "tools/api/"
    // gives "api"; "//" has no such piece and comes back whole. The database check ignores case.
    TestTable::forEach<Row>(
        {
            {"library/postgres:16", "postgres:16", true},
            {"acme/tools/api:latest", "api:latest", false},
            {"redis", "redis", true},
            {"tools/api/", "api", false},
            {"bitnami/postgresql:16", "postgresql:16", true},
            {"bitnami/PostgreSQL", "PostgreSQL", true},
            {"mariadb:11", "mariadb:11", true},
            {"MariaDB", "MariaDB", true},
            {"valkey/valkey:8", "valkey:8", true},
            {"ghcr.io/acme/MONGO-express", "MONGO-express", true},
            {"nginx", "nginx", false},
            {"", "", false},
            {"/", "/", false},
            {"//", "//", false},
        },
        [](const Row &r) {
            SCOPED_TRACE(r.image.toStdString());
            const Container c = withImage(r.image);
            EXPECT_EQ(c.shortImage(), r.shortImage);
            EXPECT_EQ(c.isDatabase(), r.database);
        });
}

TEST(Container, RunningIsTheExactStateWord)
{
    Container c;
    for (const char *state : {"running", "Running", "running ", "restarting", "paused", ""}) {
        c.state = state;
        EXPECT_EQ(c.isRunning(), QString(state) == "running") << state;
    }
}

TEST(Container, EqualityCoversStatsFields)
{
    const Container plain = withImage("redis");
    Container withStats = plain;
    withStats.memoryBytes = 1024;
    EXPECT_NE(plain, withStats);
    Container withCpu = plain;
    // Zero is a real reading, so it must differ from a field that was never set.
    withCpu.cpuPercent = 0.0;
    EXPECT_NE(plain, withCpu);
    // Four inputs leave three entries because the repeated plain container collapses.
    EXPECT_EQ(QSet<Container>({plain, withStats, withCpu, plain}).size(), 3);
}
