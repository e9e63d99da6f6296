/*
 * Pins how a JSON array of services becomes a list of BrewService values. The parse is all or
 * nothing: a good document gives the whole list, while one bad entry or a malformed document gives
 * nullopt, never a partial list. The last test covers the equality and hash that comparing and
 * storing the entries rely on.
 */
#include "Core/BrewService.h"
#include "common/Table.h"

#include <QSet>

using Core::BrewService;

TEST(BrewService, ListFromJson)
{
    // The extra keys `user` and `file` are ignored. A null pid and an absent one both become
    // nullopt, as does an absent status.
    const QByteArray json = R"([
        {"name":"postgresql@16","running":true,"pid":812,"status":"started","user":"me","file":"/x.plist"},
        {"name":"redis","running":false,"pid":null,"status":"none"},
        {"name":"dnsmasq","running":false}
    ])";
    const auto list = BrewService::listFromJson(json);
    ASSERT_TRUE(list);
    const QList<BrewService> expected{
        {"postgresql@16", true, 812, "started"},
        {"redis", false, std::nullopt, "none"},
        {"dnsmasq", false, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(*list, expected);
    EXPECT_EQ(list->first().id(), "postgresql@16");
    // An empty array is a success with no services, which callers can tell apart from the nullopt
    // of a failure.
    EXPECT_EQ(BrewService::listFromJson("[]"), QList<BrewService>{});
}

TEST(BrewService, OneBadEntryFailsTheWholeList)
{
    struct Row {
        const char *name;
        QByteArray entry;
    };
    // One fault per row. The two pids beyond 32 bits sit one past each end of the signed range, so
    // a parser that narrowed them would wrap instead of failing.
    TestTable::forEach<Row>(
        {
            {"missing name", R"({"running":true})"},
            {"missing running", R"({"name":"redis"})"},
            {"null name", R"({"name":null,"running":true})"},
            {"running as text", R"({"name":"redis","running":"true"})"},
            {"running as number", R"({"name":"redis","running":1})"},
            {"pid fraction", R"({"name":"redis","running":true,"pid":1.5})"},
            {"pid negative beyond 32 bits", R"({"name":"redis","running":true,"pid":-2147483649})"},
            {"pid beyond 32 bits", R"({"name":"redis","running":true,"pid":2147483648})"},
            {"pid as text", R"({"name":"redis","running":true,"pid":"12"})"},
            {"status as number", R"({"name":"redis","running":true,"status":0})"},
            {"not an object", R"("redis")"},
        },
        [](const Row &r) {
            // A good entry goes first, so a parser that skipped bad entries would return a list of
            // one and fail here.
            const QByteArray json = R"([{"name":"ok","running":false},)" + r.entry + "]";
            EXPECT_EQ(BrewService::listFromJson(json), std::nullopt);
        });
}

TEST(BrewService, MalformedDocuments)
{
    // Covers valid JSON that isn't an array, input cut short, and text after a complete array.
    for (const char *json : {"", "{}", R"({"name":"redis","running":true})", "[", "[{}", "null", "[] x"})
        EXPECT_EQ(BrewService::listFromJson(json), std::nullopt) << json;
}

TEST(BrewService, EqualityCoversAllFields)
{
    const BrewService a{"redis", true, 10, "started"};
    EXPECT_NE(a, (BrewService{"redis", true, 11, "started"}));
    EXPECT_NE(a, (BrewService{"redis", true, std::nullopt, "started"}));
    EXPECT_NE(a, (BrewService{"redis", false, 10, "started"}));
    // The repeated entry collapses and the one without a status stays apart, which leaves 2.
    EXPECT_EQ(QSet<BrewService>({a, a, BrewService{"redis", true, 10, std::nullopt}}).size(), 2);
}
