/*
 * Checks how Docker's text output becomes typed values. One test parses a complete JSON line into
 * a Container, and the next ones cover fallbacks, rejected lines, and the label and health fields
 * inside such a line. Port lists and memory figures are then tested directly through hostPorts and
 * memoryBytes, without a surrounding JSON line. Unusable lines and memory texts give nullopt,
 * while unusable port text gives an empty list.
 */
#include "Core/DockerParse.h"
#include "common/Table.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Core;

TEST(DockerParse, ContainerFromAFullLine)
{
    const QString line =
        R"json({"Command":"\"docker-entrypoint.s…\"","CreatedAt":"2024-05-01 10:00:00 +0200 CEST",)json"
        R"json("ID":"3f2a9c1b7d4e","Image":"postgres:16","Labels":"com.docker.compose.project=shop,)json"
        R"json(com.docker.compose.service=db","LocalVolumes":"1","Mounts":"shop_data",)json"
        R"json("Names":"shop-db-1","Networks":"shop_default",)json"
        R"json("Ports":"0.0.0.0:5432-\u003e5432/tcp, :::5432-\u003e5432/tcp","RunningFor":"2 hours ago",)json"
        R"json("Size":"63B","State":"running","Status":"Up 2 hours (healthy)","HealthStatus":"healthy"})json";
    const auto c = DockerParse::container(line);
    ASSERT_TRUE(c);
    // Values are listed in the field order of Container, so reordering its fields breaks this
    // initializer. The IPv4 and IPv6 bindings of 5432 merge into one port, and the last three
    // values stay unset because the line carries no figures for them.
    const Container expected{"3f2a9c1b7d4e",         "shop-db-1",  "postgres:16", "running",
                             "Up 2 hours (healthy)", {5432},       "shop",        "healthy",
                             std::nullopt,           std::nullopt, std::nullopt};
    EXPECT_EQ(*c, expected);
}

TEST(DockerParse, ContainerFallbacksAndRejections)
{
    const auto onlyId = DockerParse::container(R"({"ID":"abc"})");
    ASSERT_TRUE(onlyId);
    // Without a name the ID stands in for it, while the other text fields stay empty.
    EXPECT_EQ(onlyId->name, "abc");
    EXPECT_TRUE(onlyId->image.isEmpty() && onlyId->state.isEmpty() && onlyId->status.isEmpty());
    EXPECT_TRUE(onlyId->hostPorts.isEmpty());
    EXPECT_EQ(onlyId->project, std::nullopt);
    EXPECT_EQ(onlyId->health, std::nullopt);

    // Members of the wrong type fall back instead of failing the line.
    const auto mistyped = DockerParse::container(
        R"({"ID":"abc","Names":["x"],"Image":1,"State":null,"Ports":5432,"Labels":{"a":"b"},"HealthStatus":true})");
    ASSERT_TRUE(mistyped);
    EXPECT_EQ(*mistyped, *onlyId);

    struct Row {
        const char *name;
        QString line;
    };
    // A line counts only if the whole of it is one JSON object with a string ID. Valid JSON of
    // another shape, such as an array around the object, is refused like broken text.
    TestTable::forEach<Row>(
        {
            {"no ID", R"({"Names":"web"})"},
            {"ID not a string", R"({"ID":42})"},
            {"not JSON", "CONTAINER ID   IMAGE   COMMAND"},
            {"array", R"([{"ID":"abc"}])"},
            {"trailing garbage", R"({"ID":"abc"} x)"},
            {"cut off", R"({"ID":"abc")"},
            {"empty", ""},
        },
        [](const Row &r) { EXPECT_EQ(DockerParse::container(r.line), std::nullopt); });
}

TEST(DockerParse, LabelsAndHealth)
{
    struct Row {
        const char *name;
        QString labels;
        QString health;
        std::optional<QString> project;
        std::optional<QString> expectedHealth;
    };
    // Labels are cut at commas, and each piece at its first '=' after any leading one:
    // "project==x" has the value "=x", and "project=a=b" has "a=b". Health is unset for empty text
    // and for the exact word "none"; "None" is kept, so that comparison is case-sensitive.
    TestTable::forEach<Row>(
        {
            {"compose project", "com.docker.compose.project=shop,com.docker.compose.service=web", "healthy", "shop",
             "healthy"},
            {"no project label", "com.docker.compose.service=web,maintainer=me", "none", std::nullopt, std::nullopt},
            {"empty health", "", "", std::nullopt, std::nullopt},
            {"value keeps later '='", "com.docker.compose.project=a=b", "unhealthy", "a=b", "unhealthy"},
            {"value may start with '='", "com.docker.compose.project==x", "starting", "=x", "starting"},
            {"leading '=' skipped", "=com.docker.compose.project=shop", "None", "shop", "None"},
            {"empty value is no label", "com.docker.compose.project=", "", std::nullopt, std::nullopt},
            {"later label replaces", "com.docker.compose.project=a,,com.docker.compose.project=b", "", "b",
             std::nullopt},
            {"broken piece ignored", "com.docker.compose.project=shop,junk", "", "shop", std::nullopt},
        },
        [](const Row &r) {
            // Building the line through QJsonObject leaves the quoting to Qt, so rows can hold
            // plain label text.
            QJsonObject o{{"ID", "abc"}, {"Labels", r.labels}, {"HealthStatus", r.health}};
            const auto c = DockerParse::container(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
            ASSERT_TRUE(c);
            EXPECT_EQ(c->project, r.project);
            EXPECT_EQ(c->health, r.expectedHealth);
        });
}

TEST(DockerParse, HostPorts)
{
    QList<quint16> wideRange;
    // Ports 3000 to 3199 inclusive make 200 entries, the longest range the table below expects to
    // be expanded in full.
    for (quint16 p = 3000; p <= 3199; ++p)
        wideRange.append(p);
    struct Row {
        const char *name;
        QString text;
        QList<quint16> expected;
    };
    // A range expands only up to 200 ports; with 201 just the first port remains. The same
    // fallback applies when the end lies below the start or above 65535, so 65530-70000 gives
    // 65530. A start that is itself too large drops that binding but not its neighbours. The
    // result is sorted and free of duplicates, and a port without a host side, such as "5432/tcp",
    // adds nothing.
    TestTable::forEach<Row>(
        {
            {"v4 and v6 of one port", "0.0.0.0:5432->5432/tcp, :::5432->5432/tcp", {5432}},
            {"range", "0.0.0.0:8000-8002->8000-8002/tcp", {8000, 8001, 8002}},
            {"range of 301 ports", "0.0.0.0:3000-3300->3000-3300/tcp", {3000}},
            {"range of 200 ports", "0.0.0.0:3000-3199->3000-3199/tcp", wideRange},
            {"range of 201 ports", "0.0.0.0:3000-3200->3000-3200/tcp", {3000}},
            {"reversed range", "0.0.0.0:8002-8000->8000/tcp", {8002}},
            {"range end too large", "0.0.0.0:65530-70000->80/tcp", {65530}},
            {"range to the top", "0.0.0.0:65534-65535->80/tcp", {65534, 65535}},
            {"unpublished", "5432/tcp", {}},
            {"sorted", "0.0.0.0:9000->9000/tcp, 0.0.0.0:80->80/tcp", {80, 9000}},
            {"port too large", "0.0.0.0:70000->80/tcp, 0.0.0.0:81->81/tcp", {81}},
            {"bracketed v6", "[::1]:8080->80/tcp", {8080}},
            {"overlap merged", "0.0.0.0:8001->1/tcp, 0.0.0.0:8000-8002->2/tcp", {8000, 8001, 8002}},
            {"empty", "", {}},
            {"garbage", "->->:->:-1->", {}},
        },
        [](const Row &r) { EXPECT_EQ(DockerParse::hostPorts(r.text), r.expected); });
}

TEST(DockerParse, MemoryBytes)
{
    struct Row {
        const char *name;
        QString text;
        std::optional<quint64> expected;
    };
    // Only the part before the first slash counts, trimmed at its ends. The number is multiplied
    // by powers of 1024 for KiB, MiB and GiB and of 1000 for kB, MB and GB: 1.5GiB is 1.5 *
    // 1073741824 = 1610612736. Any fraction of a byte is cut off. 17179869184GiB is 2^34 * 2^30 =
    // 2^64, one more than quint64 can hold, so it must give nullopt rather than wrap to 0.
    TestTable::forEach<Row>(
        {
            {"GiB", "1.5GiB / 7.656GiB", 1610612736},
            {"MiB", "512MiB / 2GiB", 536870912},
            {"kB", "12.3kB / 1GB", 12300},
            {"B", "100B", 100},
            {"KiB", "2KiB / 1GiB", 2048},
            {"GB", "1.25GB", 1250000000},
            {"MB", "3MB", 3000000},
            {"fraction dropped", "1.9B", 1},
            {"zero", "0B / 0B", 0},
            {"trimmed", " \t512MiB\t / 2GiB", 536870912},
            {"exponent", "1e3kB", 1000000},
            {"plus sign", "+2KiB", 2048},
            {"KB is no unit", "12KB", std::nullopt},
            {"space before unit", "1.5 GiB / 8GiB", std::nullopt},
            {"no unit", "512", std::nullopt},
            {"unit alone", "MiB", std::nullopt},
            {"negative", "-1MiB", std::nullopt},
            {"double sign", "+-1MiB", std::nullopt},
            {"comma decimal", "1,5GiB", std::nullopt},
            {"infinite", "infGiB", std::nullopt},
            {"nan", "nanB", std::nullopt},
            {"16GiB", "16GiB", 17179869184},
            {"exactly 2^64", "17179869184GiB", std::nullopt},
            {"empty", "", std::nullopt},
            {"slashes only", "//", std::nullopt},
            {"placeholder", "-- / --", std::nullopt},
        },
        [](const Row &r) { EXPECT_EQ(DockerParse::memoryBytes(r.text), r.expected); });
}
