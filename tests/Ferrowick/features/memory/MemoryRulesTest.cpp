/*
 * Pins down the rules of the memory list as plain functions over hand-made groups, with no window
 * or store. matches() decides whether a group passes a filter and a search. ordered() places the
 * groups, either by size bucket and name or by an earlier list of keys. The remaining tests cover
 * the texts and the lookup of leaking apps. Sizes are in bytes, and the limits are tested on both
 * sides, so moving one by a single byte fails a test.
 */
#include "Ferrowick/features/memory/MemoryRules.h"
#include "ModelBuilders.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <gtest/gtest.h>

using namespace ModelBuilders;
using Filter = MemoryRules::Filter;

namespace {

// The texts divide by this binary unit although they print "GB": 16 * GiB reads "16.0 GB".
constexpr quint64 GiB = 1024ull * 1024 * 1024;

QStringList names(const QList<Core::AppGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << g.name;
    return out;
}

} // namespace

TEST(MemoryRules, FiltersInTheirOrderWithTheirTitles)
{
    QStringList titles;
    for (Filter f : MemoryRules::allFilters())
        titles << MemoryRules::rawValue(f);
    EXPECT_EQ(titles, (QStringList{"All", "High", "Medium", "Low", "Orphans"}));
}

// High starts at 1024^3 bytes and medium at 250 * 1024 * 1024 = 262,144,000, both limits included.
// A footprint of zero fails before the filter matters. The search is a substring match that
// ignores case and keeps its spaces, so "Code " fails on a name that ends in "Code".
TEST(MemoryRules, MatchesByWeightAndName)
{
    struct Row {
        const char *name;
        quint64 footprint;
        Filter filter;
        QString search;
        bool matches;
    };
    TestTable::forEach<Row>(
        {
            {"no footprint is never shown", 0, Filter::all, "", false},
            {"no footprint, low", 0, Filter::low, "", false},
            {"no footprint, orphans", 0, Filter::orphans, "", false},
            {"2^30 is high", 1'073'741'824, Filter::high, "", true},
            {"2^30 is not medium", 1'073'741'824, Filter::medium, "", false},
            {"250 MiB is medium", 262'144'000, Filter::medium, "", true},
            {"250 MiB is not low", 262'144'000, Filter::low, "", false},
            {"one byte less is low", 262'143'999, Filter::low, "", true},
            {"one byte less is not medium", 262'143'999, Filter::medium, "", false},
            {"below 2^30 is not high", 1'073'741'823, Filter::high, "", false},
            {"orphans pass like all", 5, Filter::orphans, "", true},
            {"lower case finds capitals", 5, Filter::all, "visual", true},
            {"substring", 5, Filter::all, "Studio C", true},
            {"a space matches a name with one", 5, Filter::all, " ", true},
            {"untrimmed search", 5, Filter::all, "Code ", false},
            {"no match", 5, Filter::all, "firefox", false},
        },
        [](const Row &r) {
            Core::AppGroup g = group("Visual Studio Code", r.footprint);
            EXPECT_EQ(MemoryRules::matches(g, r.filter, r.search), r.matches);
        });
    // A single space does not match a name without one.
    EXPECT_FALSE(MemoryRules::matches(group("Firefox", 5), Filter::all, " "));
}

// The bucket is 8 * log2(bytes), rounded down: 2^30 gives 8 * 30 = 240, and 241 begins at 2^30 *
// 2^(1/8), just above 1,170,923,761. 524,288,000 gives about 231.7 and so 231. Zero has no
// logarithm and is put in bucket 0.
TEST(MemoryRules, BucketsAreEighthsOfADoubling)
{
    struct Row {
        quint64 footprint;
        int bucket;
    };
    TestTable::forEach<Row>({{545'259'520, 232},
                             {566'231'040, 232},
                             {524'288'000, 231},
                             {1'073'741'824, 240},
                             {1'170'923'761, 240},
                             {1'170'923'762, 241},
                             {1, 0},
                             {0, 0}},
                            [](const Row &r) { EXPECT_EQ(MemoryRules::bucket(r.footprint), r.bucket); });
}

// Size counts only by bucket: Beta is larger than Alpha, but both are in 232, so the name decides.
// Small changes in memory thus leave the order alone until a group crosses into another bucket.
TEST(MemoryRules, DefaultOrderIsBucketThenNaturalName)
{
    struct Row {
        const char *name;
        QList<Core::AppGroup> groups;
        QStringList expected;
    };
    // The two names differ only in case and both sizes fall in bucket 232, so neither criterion
    // separates them.
    Core::AppGroup sameA = group("Same", 545'259'520);
    sameA.key = "/a";
    Core::AppGroup sameB = group("same", 566'231'040);
    sameB.key = "/b";
    TestTable::forEach<Row>(
        {
            {"one bucket by name, the smaller bucket after",
             {group("Zed", 524'288'000), group("Beta", 566'231'040), group("Alpha", 545'259'520)},
             {"Alpha", "Beta", "Zed"}},
            {"larger buckets first", {group("A", 1'073'741'824), group("B", 1'170'923'762)}, {"B", "A"}},
            {"numbers by value", {group("App 10", 545'259'520), group("App 2", 545'259'520)}, {"App 2", "App 10"}},
            {"case ignored", {group("beta", 545'259'520), group("Alpha", 545'259'520)}, {"Alpha", "beta"}},
            {"leading zeros are the same number",
             {group("v010", 545'259'520), group("v9", 545'259'520)},
             {"v9", "v010"}},
            {"equal names keep snapshot order", {sameB, sameA}, {"same", "Same"}},
            {"empty", {}, {}},
        },
        [](const Row &r) { EXPECT_EQ(names(MemoryRules::ordered(r.groups, std::nullopt)), r.expected); });
    // The group given first stays first; a tie broken by key would put "/a" ahead.
    const auto kept = MemoryRules::ordered({sameB, sameA}, std::nullopt);
    EXPECT_EQ(kept[0].key, "/b");
}

TEST(MemoryRules, FrozenOrderKeepsPlacesAndAppendsNewcomers)
{
    const QList<Core::AppGroup> now{group("a", 1), group("b", 9 * GiB), group("c", 2), group("d", 5 * GiB)};
    // Frozen when b, a and a gone group x were shown; a listed twice.
    const QStringList frozen{"/opt/b", "/opt/x", "/opt/a", "/opt/b"};
    // The key of x finds no group and the second b is ignored. The newcomers c and d follow in
    // snapshot order, although d is far larger.
    EXPECT_EQ(names(MemoryRules::ordered(now, frozen)), (QStringList{"b", "a", "c", "d"}));
    // An empty frozen list is not the same as none: all groups are newcomers and keep snapshot
    // order, where the default order would put b first.
    EXPECT_EQ(names(MemoryRules::ordered(now, QStringList{})), (QStringList{"a", "b", "c", "d"}));
}

TEST(MemoryRules, Texts)
{
    Core::MemoryStats m;
    m.total = 16 * GiB;
    // Multiplying before dividing keeps the half: 95 / 10 in integers would be 9.
    m.used = 95 * GiB / 10;
    EXPECT_EQ(MemoryRules::usageText(m), "9.5 GB of 16.0 GB in use");
    m.used = GiB / 4; // a tie rounds to the even digit
    EXPECT_EQ(MemoryRules::usageText(m), "0.2 GB of 16.0 GB in use");
    EXPECT_EQ(MemoryRules::pressureText(Core::PressureLevel::warning), "Memory pressure: Warning");
    EXPECT_EQ(MemoryRules::orphanTooltip(1), "1 orphan process");
    EXPECT_EQ(MemoryRules::orphanTooltip(3), "3 orphan processes");
    EXPECT_EQ(MemoryRules::emptyTitle(Filter::all), "No apps");
    EXPECT_EQ(MemoryRules::emptyTitle(Filter::high), "No high-memory apps");
    EXPECT_EQ(MemoryRules::emptyTitle(Filter::medium), "No medium-memory apps");
    EXPECT_EQ(MemoryRules::emptyTitle(Filter::low), "No low-memory apps");
    EXPECT_EQ(MemoryRules::systemText(3 * GiB / 2), "System & other users: 1.5 GB");
}

// A group with a bundle id is looked up by that id, and one without by its key, here "/opt/node".
TEST(MemoryRules, LeakingByBundleIdElseHistoryKey)
{
    Core::AppGroup withId = group("Editor", 5);
    withId.bundleID = "dev.example.Editor";
    const Core::AppGroup plain = group("node", 5);
    const QHash<QString, double> leaking{{"dev.example.Editor", 2e9}, {"/opt/node", 1e9}};
    EXPECT_TRUE(MemoryRules::isLeaking(withId, leaking));
    EXPECT_TRUE(MemoryRules::isLeaking(plain, leaking));
    // With an id that is not in the table, the same group no longer counts as leaking.
    withId.bundleID = "dev.example.Other";
    EXPECT_FALSE(MemoryRules::isLeaking(withId, leaking));
    EXPECT_FALSE(MemoryRules::isLeaking(plain, {}));
}
