/*
 * Checks the values an app group derives from its fields: the helper count, the weight class, the
 * weights' text form, and identity, equality and hash. The two table tests set one field on a
 * default group and read back one result.
 */
#include "Core/AppGroup.h"
#include "common/Table.h"

using namespace Core;

TEST(AppGroup, HelperCountNeverGoesNegative)
{
    struct Row {
        const char *name;
        QList<qint32> pids;
        qsizetype expected;
    };
    // The leader isn't a helper, so three pids give 2, and an empty list gives 0 rather than -1.
    TestTable::forEach<Row>({{"empty", {}, 0}, {"leader only", {4}, 0}, {"three", {4, 5, 9}, 2}}, [](const Row &r) {
        AppGroup g;
        g.pids = r.pids;
        EXPECT_EQ(g.helperCount(), r.expected);
    });
}

TEST(AppGroup, WeightBoundsAreInclusive)
{
    struct Row {
        quint64 name; // the footprint
        AppGroup::Weight expected;
    };
    // Each bound is tried with the byte below it: 262'144'000 is 250 * 1024 * 1024 and already
    // medium, 1'073'741'824 is 1024 cubed and already high.
    TestTable::forEach<Row>(
        {
            {0, AppGroup::Weight::low},
            {262'143'999, AppGroup::Weight::low},
            {262'144'000, AppGroup::Weight::medium},
            {1'073'741'823, AppGroup::Weight::medium},
            {1'073'741'824, AppGroup::Weight::high},
            {UINT64_MAX, AppGroup::Weight::high},
        },
        [](const Row &r) {
            AppGroup g;
            g.footprint = r.name;
            EXPECT_EQ(g.weight(), r.expected);
        });
}

TEST(AppGroup, WeightRawValues)
{
    using W = AppGroup::Weight;
    EXPECT_EQ(AppGroup::allWeights(), (QList<W>{W::high, W::medium, W::low}));
    for (W w : AppGroup::allWeights())
        EXPECT_EQ(AppGroup::weightFromRawValue(rawValue(w)), w);
    EXPECT_EQ(rawValue(W::medium), "medium");
    // Parsing is exact: other case, a prefix or a trailing space gives no weight.
    for (const char *text : {"High", "", "med", "low "})
        EXPECT_EQ(AppGroup::weightFromRawValue(text), std::nullopt) << text;
}

TEST(AppGroup, IdentityIsTheKeyAndEqualityCoversEveryField)
{
    const AppGroup a{"/Applications/Mail.app", "Mail", {}, {}, 5, {5, 6}, 0, 0.0, 0.0, true, Date{3},
                     {Date{3}, Date{4}},       {}};
    AppGroup b = a;
    EXPECT_EQ(a.id(), "/Applications/Mail.app");
    EXPECT_EQ(qHash(a), qHash(b));
    // 0.0 == -0.0, so the hash must agree too; hashing the raw bits would split equal groups.
    b.cpuPercent = -0.0; // the same number
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.bundleID = "";
    EXPECT_NE(a, b);
}
