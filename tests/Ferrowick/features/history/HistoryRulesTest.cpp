/*
 * Compares the calculations behind the history charts with results worked out by hand. Several
 * tests build samples counted back from a shared `now`, pass them to HistoryRules::prepare with a
 * name table and a range in hours, and read the returned totals, ranked apps, labels, series and
 * peak. The others call the small helpers for names, texts, nearest points and leak rows directly,
 * or fill a Prepared by hand so that exact distances can be tried. No test leaves anything behind
 * for another.
 */
#include "Ferrowick/features/history/HistoryRules.h"
#include "Core/ByteCount.h"
#include "HistorySamples.h"
#include "common/Table.h"

#include <gtest/gtest.h>

using namespace HistorySamples;

namespace {

using SP = HistoryRules::SeriesPoint;

} // namespace

TEST(HistoryRules, ShortNames)
{
    struct Row {
        QString key;
        QString shortName;
    };
    // The name is the last part of a path or dotted key without its `.app`, even a doubled one. A
    // trailing dot is skipped, so `a.b.` gives `b`, while a key made only of dots comes back
    // whole.
    TestTable::forEach<Row>({{"/Applications/Editor.app", "Editor"},
                             {"/opt/My.app.app", "My"},
                             {"/usr/bin/node", "node"},
                             {"a.b.Editor", "Editor"},
                             {"a.b.", "b"},
                             {"Editor", "Editor"},
                             {"", ""},
                             {"...", "..."}},
                            [](const Row &r) { EXPECT_EQ(HistoryRules::shortName(r.key), r.shortName); });
    // A name from the table wins over the one derived from the key.
    EXPECT_EQ(HistoryRules::displayName("a.b.Editor", {{"a.b.Editor", "Code"}}), "Code");
    EXPECT_EQ(HistoryRules::displayName("a.b.Editor", {}), "Editor");
}

TEST(HistoryRules, RangeAndEmptyState)
{
    struct Row {
        const char *name;
        int count;
        int hours;
        bool empty;
        double bucket;
        qsizetype totalPoints;
    };
    // 600 steps of 30 s span 18000 s, or 60 widths of 300 s, which touch 61 buckets. The last hour
    // holds 3600 / 30 + 1 = 121 samples, so bucketing depends on the samples left in the range,
    // not on how many were passed in.
    TestTable::forEach<Row>(
        {
            {"two samples", 2, 24, true, 0, 0},
            {"three samples", 3, 24, false, 0, 3},
            {"600 are drawn as they are", 600, 24, false, 0, 600},
            {"601 are drawn in 300 s buckets", 601, 24, false, 300, 61},
            {"the last hour of 601", 601, 1, false, 0, 121}, // one sample sits exactly at the cutoff
        },
        [](const Row &r) {
            const auto p = HistoryRules::prepare(samples(r.count), {}, r.hours, now);
            EXPECT_EQ(p.empty, r.empty);
            EXPECT_EQ(p.bucket, r.bucket);
            EXPECT_EQ(p.total.size(), r.totalPoints);
        });
    // Samples older than the range are left out; one exactly at the cutoff counts.
    auto list = samples(3, 1800); // at now-3600, now-1800, now
    EXPECT_FALSE(HistoryRules::prepare(list, {}, 1, now).empty);
    // Half a second past the cutoff drops the first sample, and the two that remain are below the
    // minimum of three.
    list.first().t = now.addingTimeInterval(-3600.5);
    EXPECT_TRUE(HistoryRules::prepare(list, {}, 1, now).empty);
}

TEST(HistoryRules, AppSeriesFollowTheTotalsBucket)
{
    // 601 samples; the app is recorded only in the last 10 of them.
    const auto list = samples(601, 30, [](int i) {
        // Indices 591 to 600 carry the app. Ten points alone are far below the bucketing limit, so
        // a bucketed app series shows that its width comes from the total.
        return i >= 591 ? QHash<QString, quint64>{{"x.App", quint64(i) << 20}} : QHash<QString, quint64>{};
    });
    const auto p = HistoryRules::prepare(list, {}, 24, now);
    ASSERT_EQ(p.topApps, QStringList{"x.App"});
    ASSERT_EQ(p.appSeries.size(), 1);
    // 10 points over 270 s fall into one or two 300 s buckets, not 10 points.
    EXPECT_LE(p.appSeries[0].size(), 2);
    EXPECT_EQ(p.appPoints.size(), p.appSeries[0].size());
    EXPECT_EQ(p.appPoints.first().series, "App");
}

TEST(HistoryRules, TopAppsLabelsPeakAndHeaviest)
{
    // Seven apps with peaks 7..1 GiB (two share 3 GiB); the heaviest is named Code,
    // and so is the second.
    const QHash<QString, quint64> peaks{{"a.b.Code", 7}, {"x.y.Studio", 6}, {"m.Five", 5}, {"m.Four", 4},
                                        {"m.ThreeB", 3}, {"m.ThreeA", 3},   {"m.One", 1}};
    auto list = samples(4, 30, [&](int i) {
        QHash<QString, quint64> apps;
        // The sample at index 2 has the full peak and the others half of it: 7 and 3.5 GiB for
        // a.b.Code.
        for (auto it = peaks.cbegin(); it != peaks.cend(); ++it)
            apps.insert(it.key(), quint64(it.value() * GiB) / quint64(i == 2 ? 1 : 2));
        return apps;
    });
    list[1].used = quint64(12 * GiB);
    list[3].used = quint64(12 * GiB); // an equal, later peak
    const QHash<QString, QString> names{{"a.b.Code", "Code"}, {"x.y.Studio", "Code"}};
    const auto p = HistoryRules::prepare(list, names, 24, now);
    EXPECT_EQ(p.topApps, (QStringList{"a.b.Code", "x.y.Studio", "m.Five", "m.Four", "m.ThreeA", "m.ThreeB"}));
    EXPECT_EQ(p.labels.value("a.b.Code"), "Code");
    // Point ids are built from the series name, so two apps must not share a label. The lower
    // ranked one gets its short name added.
    EXPECT_EQ(p.labels.value("x.y.Studio"), "Code (Studio)");
    EXPECT_EQ(p.domain().first(2), (QStringList{"Code", "Code (Studio)"}));
    EXPECT_EQ(p.heaviestName, "Code");
    ASSERT_TRUE(p.peak);
    EXPECT_EQ(p.peak->first, list[1].t); // the earlier of two equal peaks
    EXPECT_DOUBLE_EQ(p.peak->second, 12.0);
    EXPECT_EQ(p.appPoints.size(), 6 * 4);
    EXPECT_EQ(p.appPoints.first().series, "Code");
    // Points are grouped by app in ranking order, four each, so index 4 starts the second app.
    EXPECT_EQ(p.appPoints[4].series, "Code (Studio)");

    // No apps at all: no lines and no heaviest, but a total.
    const auto bare = HistoryRules::prepare(samples(5), {}, 24, now);
    EXPECT_TRUE(bare.topApps.isEmpty());
    EXPECT_FALSE(bare.heaviestName);
    EXPECT_EQ(bare.total.size(), 5);
}

TEST(HistoryRules, PointIdsAndTexts)
{
    // The fraction of a second appears only when there is one, and large times are written out
    // without an exponent. A bar inside the name is not escaped.
    EXPECT_EQ((HistoryRules::Point{Core::Date{1700000000.25}, "Code", 1}.id()), "Code|1700000000.25");
    EXPECT_EQ((HistoryRules::Point{Core::Date{12}, "A|B", 1}.id()), "A|B|12");
    EXPECT_EQ((HistoryRules::Point{Core::Date{1700000000}, "Code", 1}.id()), "Code|1700000000");
    EXPECT_EQ(HistoryRules::heaviestText("Code"), "Heaviest: Code");
    const QLocale c(QLocale::C);
    EXPECT_EQ(HistoryRules::timeFormat(c), "HH:mm"); // seconds left out
    EXPECT_EQ(HistoryRules::timeFormat(QLocale(QLocale::English, QLocale::UnitedStates)),
              QLocale(QLocale::English, QLocale::UnitedStates).timeFormat(QLocale::ShortFormat));
    EXPECT_EQ(HistoryRules::peakText({now, 12.345}, c), "Peak 12.3 GB at " + HistoryRules::timeText(now, c));
    // 0.25 is exact in binary and so a true tie at one decimal; it goes to the even digit, 0.2 and
    // not 0.3.
    EXPECT_EQ(HistoryRules::peakText({now, 0.25}, c), "Peak 0.2 GB at " + HistoryRules::timeText(now, c));
}

TEST(HistoryRules, LeakRowsFastestFirstInWholeBytes)
{
    EXPECT_TRUE(HistoryRules::leakRows({}, {}).isEmpty());
    // The slower app is passed first to show the sorting. 2.9 bytes are cut to 2, not rounded to
    // 3.
    const QStringList rows = HistoryRules::leakRows({{"a.Slow", 2.9}, {"b.Fast", 3.0 * GiB}}, {{"b.Fast", "Fast App"}});
    EXPECT_EQ(rows, (QStringList{"Fast App is growing about " + Core::ByteCount::memory(3ull << 30) + " per hour",
                                 "Slow is growing about " + Core::ByteCount::memory(2) + " per hour"}));
}

TEST(HistoryRules, NearestPointPrefersTheEarlierOfEquals)
{
    const QList<SP> series{{Core::Date{100}, 1}, {Core::Date{200}, 2}, {Core::Date{300}, 3}};
    struct Row {
        double at;
        qsizetype index;
    };
    // 150 lies 50 s from both 100 and 200 and takes index 0; 151 tips over to 1. Dates outside the
    // series get its first or last point.
    TestTable::forEach<Row>({{0, 0}, {1000, 2}, {150, 0}, {151, 1}, {250, 1}, {200, 1}},
                            [&](const Row &r) { EXPECT_EQ(HistoryRules::nearest(series, Core::Date{r.at}), r.index); });
    // An empty series gives -1, which must not be used as an index.
    EXPECT_EQ(HistoryRules::nearest({}, Core::Date{1}), -1);
}

TEST(HistoryRules, ByAppReadoutWithinTheTolerance)
{
    HistoryRules::Prepared p;
    p.empty = false;
    p.topApps = {"a", "b", "c"};
    p.labels = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    // The points lie 0, 61 and 60 s from 1000, so B is left out although its value is the highest.
    p.appSeries = {{{Core::Date{1000}, 1.0}}, {{Core::Date{1061}, 2.0}}, {{Core::Date{1060}, 1.0}}};
    // Bucket 0: 60 s is close enough, 61 s is not; equal values keep domain order.
    auto rows = HistoryRules::byAppReadout(p, Core::Date{1000});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].label, "A");
    EXPECT_EQ(rows[1].label, "C");
    // The colour follows the app's place in topApps, not its row: C is the second row but keeps
    // the third colour.
    EXPECT_EQ(rows[1].colour, HistoryRules::palette().at(2));

    // With buckets the tolerance is the bucket width: 1300 and 700 are exactly 300 s away and
    // count, 1301 is not.
    p.bucket = 300;
    p.appSeries = {{{Core::Date{1300}, 1.0}}, {{Core::Date{1301}, 5.0}}, {{Core::Date{700}, 3.0}}};
    rows = HistoryRules::byAppReadout(p, Core::Date{1000});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (HistoryRules::ReadoutRow{"C", HistoryRules::palette().at(2), 3.0})); // highest first
    EXPECT_EQ(rows[1].label, "A");

    p.appSeries = {{}, {}, {}};
    EXPECT_TRUE(HistoryRules::byAppReadout(p, Core::Date{1000}).isEmpty());
}

TEST(HistoryRules, PaletteOrder)
{
    // Colours are picked by index, so swapping two entries would recolour the app lines.
    EXPECT_EQ(HistoryRules::palette(),
              (QList<QColor>{QColor(0, 122, 255), QColor(52, 199, 89), QColor(255, 149, 0), QColor(175, 82, 222),
                             QColor(255, 59, 48), QColor(48, 176, 199)}));
}
