#include "Core/ByteCount.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/history/ui/HistoryCharts.h"
#include "Ferrowick/features/history/ui/HistoryView.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

constexpr double GiB = 1073741824.0;
const Core::Date now{1'700'000'000};

// One sample every `step` seconds, ending at `now`, oldest first.
QList<Core::HistorySample> samples(int count, double step = 30,
                                   std::function<QHash<QString, quint64>(int)> apps = {},
                                   std::function<quint64(int)> used = {})
{
    QList<Core::HistorySample> out;
    for (int i = 0; i < count; ++i) {
        Core::HistorySample s;
        s.t = now.addingTimeInterval(-step * (count - 1 - i));
        s.used = used ? used(i) : quint64(8 * GiB);
        if (apps)
            s.apps = apps(i);
        out << s;
    }
    return out;
}

using SP = HistoryView::SeriesPoint;

} // namespace

TEST(HistoryRules, ShortNames)
{
    struct Row {
        QString key;
        QString shortName;
    };
    TestTable::forEach<Row>({{"/Applications/Editor.app", "Editor"},
                             {"/opt/My.app.app", "My"},
                             {"/usr/bin/node", "node"},
                             {"a.b.Editor", "Editor"},
                             {"a.b.", "b"},
                             {"Editor", "Editor"},
                             {"", ""},
                             {"...", "..."}},
                            [](const Row &r) { EXPECT_EQ(HistoryView::shortName(r.key), r.shortName); });
    EXPECT_EQ(HistoryView::displayName("a.b.Editor", {{"a.b.Editor", "Code"}}), "Code");
    EXPECT_EQ(HistoryView::displayName("a.b.Editor", {}), "Editor");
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
    TestTable::forEach<Row>(
        {
            {"two samples", 2, 24, true, 0, 0},
            {"three samples", 3, 24, false, 0, 3},
            {"600 are drawn as they are", 600, 24, false, 0, 600},
            {"601 are drawn in 300 s buckets", 601, 24, false, 300, 61},
            {"the last hour of 601", 601, 1, false, 0, 121}, // one sample sits exactly at the cutoff
        },
        [](const Row &r) {
            const auto p = HistoryView::prepare(samples(r.count), {}, r.hours, now);
            EXPECT_EQ(p.empty, r.empty);
            EXPECT_EQ(p.bucket, r.bucket);
            EXPECT_EQ(p.total.size(), r.totalPoints);
        });
    // Samples older than the range are left out; one exactly at the cutoff counts.
    auto list = samples(3, 1800); // at now-3600, now-1800, now
    EXPECT_FALSE(HistoryView::prepare(list, {}, 1, now).empty);
    list.first().t = now.addingTimeInterval(-3600.5);
    EXPECT_TRUE(HistoryView::prepare(list, {}, 1, now).empty);
}

TEST(HistoryRules, AppSeriesFollowTheTotalsBucket)
{
    // 601 samples; the app is recorded only in the last 10 of them.
    const auto list = samples(601, 30, [](int i) {
        return i >= 591 ? QHash<QString, quint64>{{"x.App", quint64(i) << 20}} : QHash<QString, quint64>{};
    });
    const auto p = HistoryView::prepare(list, {}, 24, now);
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
        for (auto it = peaks.cbegin(); it != peaks.cend(); ++it)
            apps.insert(it.key(), quint64(it.value() * GiB) / quint64(i == 2 ? 1 : 2));
        return apps;
    });
    list[1].used = quint64(12 * GiB);
    list[3].used = quint64(12 * GiB); // an equal, later peak
    const QHash<QString, QString> names{{"a.b.Code", "Code"}, {"x.y.Studio", "Code"}};
    const auto p = HistoryView::prepare(list, names, 24, now);
    EXPECT_EQ(p.topApps, (QStringList{"a.b.Code", "x.y.Studio", "m.Five", "m.Four", "m.ThreeA", "m.ThreeB"}));
    EXPECT_EQ(p.labels.value("a.b.Code"), "Code");
    EXPECT_EQ(p.labels.value("x.y.Studio"), "Code (Studio)");
    EXPECT_EQ(p.domain().first(2), (QStringList{"Code", "Code (Studio)"}));
    EXPECT_EQ(p.heaviestName, "Code");
    ASSERT_TRUE(p.peak);
    EXPECT_EQ(p.peak->first, list[1].t); // the earlier of two equal peaks
    EXPECT_DOUBLE_EQ(p.peak->second, 12.0);
    EXPECT_EQ(p.appPoints.size(), 6 * 4);
    EXPECT_EQ(p.appPoints.first().series, "Code");
    EXPECT_EQ(p.appPoints[4].series, "Code (Studio)");

    // No apps at all: no lines and no heaviest, but a total.
    const auto bare = HistoryView::prepare(samples(5), {}, 24, now);
    EXPECT_TRUE(bare.topApps.isEmpty());
    EXPECT_FALSE(bare.heaviestName);
    EXPECT_EQ(bare.total.size(), 5);
}

TEST(HistoryRules, PointIdsAndTexts)
{
    EXPECT_EQ((HistoryView::Point{Core::Date{1700000000.25}, "Code", 1}.id()), "Code|1700000000.25");
    EXPECT_EQ((HistoryView::Point{Core::Date{12}, "A|B", 1}.id()), "A|B|12");
    EXPECT_EQ((HistoryView::Point{Core::Date{1700000000}, "Code", 1}.id()), "Code|1700000000");
    EXPECT_EQ(HistoryView::heaviestText("Code"), "Heaviest: Code");
    const QLocale c(QLocale::C);
    EXPECT_EQ(HistoryView::timeFormat(c), "HH:mm"); // seconds left out
    EXPECT_EQ(HistoryView::timeFormat(QLocale(QLocale::English, QLocale::UnitedStates)),
              QLocale(QLocale::English, QLocale::UnitedStates).timeFormat(QLocale::ShortFormat));
    EXPECT_EQ(HistoryView::peakText({now, 12.345}, c), "Peak 12.3 GB at " + HistoryView::timeText(now, c));
    EXPECT_EQ(HistoryView::peakText({now, 0.25}, c), "Peak 0.2 GB at " + HistoryView::timeText(now, c));
}

TEST(HistoryRules, LeakRowsFastestFirstInWholeBytes)
{
    EXPECT_TRUE(HistoryView::leakRows({}, {}).isEmpty());
    const QStringList rows = HistoryView::leakRows({{"a.Slow", 2.9}, {"b.Fast", 3.0 * GiB}}, {{"b.Fast", "Fast App"}});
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
    TestTable::forEach<Row>({{0, 0}, {1000, 2}, {150, 0}, {151, 1}, {250, 1}, {200, 1}}, [&](const Row &r) {
        EXPECT_EQ(HistoryView::nearest(series, Core::Date{r.at}), r.index);
    });
    EXPECT_EQ(HistoryView::nearest({}, Core::Date{1}), -1);
}

TEST(HistoryRules, ByAppReadoutWithinTheTolerance)
{
    HistoryView::Prepared p;
    p.empty = false;
    p.topApps = {"a", "b", "c"};
    p.labels = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    p.appSeries = {{{Core::Date{1000}, 1.0}}, {{Core::Date{1061}, 2.0}}, {{Core::Date{1060}, 1.0}}};
    // Bucket 0: 60 s is close enough, 61 s is not; equal values keep domain order.
    auto rows = HistoryView::byAppReadout(p, Core::Date{1000});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].label, "A");
    EXPECT_EQ(rows[1].label, "C");
    EXPECT_EQ(rows[1].colour, HistoryView::palette().at(2));

    p.bucket = 300;
    p.appSeries = {{{Core::Date{1300}, 1.0}}, {{Core::Date{1301}, 5.0}}, {{Core::Date{700}, 3.0}}};
    rows = HistoryView::byAppReadout(p, Core::Date{1000});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (HistoryView::ReadoutRow{"C", HistoryView::palette().at(2), 3.0})); // highest first
    EXPECT_EQ(rows[1].label, "A");

    p.appSeries = {{}, {}, {}};
    EXPECT_TRUE(HistoryView::byAppReadout(p, Core::Date{1000}).isEmpty());
}

TEST(HistoryRules, PaletteOrder)
{
    EXPECT_EQ(HistoryView::palette(), (QList<QColor>{QColor(0, 122, 255), QColor(52, 199, 89), QColor(255, 149, 0),
                                                     QColor(175, 82, 222), QColor(255, 59, 48), QColor(48, 176, 199)}));
}

// --- The page ---

namespace {

class HistoryPage : public SharedModelTest {
protected:
    void TearDown() override
    {
        view.reset();
        GuardStore &g = model().guardStore();
        g.setHistorySamples({});
        g.setAppNames({});
        g.setLeaking({});
        SharedModelTest::TearDown();
    }
    void open(quint64 physical = 64ull << 30)
    {
        view = std::make_unique<HistoryView>(model(), [] { return now; }, physical);
        view->resize(1100, 900);
        view->show();
        QApplication::processEvents();
    }
    bool shows(QWidget *w) const { return w->isVisibleTo(view.get()); }
    std::unique_ptr<HistoryView> view;
};

} // namespace

TEST_F(HistoryPage, CollectingHistoryWithoutAPicker)
{
    model().guardStore().setHistorySamples(samples(2));
    open();
    EXPECT_TRUE(shows(view->emptyView()));
    EXPECT_EQ(view->emptyView()->title(), "Collecting history");
    EXPECT_EQ(view->emptyView()->description(),
              "Ferrowick records memory every 30 seconds. Check back in a few minutes.");
    EXPECT_FALSE(shows(view->rangePicker()));

    // Three samples over the last two hours: the charts, until 1 h holds fewer than 3.
    model().guardStore().setHistorySamples(samples(3, 3600));
    EXPECT_TRUE(shows(view->rangePicker()));
    EXPECT_EQ(view->hours, 24);
    view->rangePicker()->segmentAt(0)->click();
    EXPECT_EQ(view->hours, 1);
    EXPECT_TRUE(shows(view->emptyView()));
    EXPECT_FALSE(shows(view->rangePicker()));
}

TEST_F(HistoryPage, HeaderLeaksAndPhysicalMemory)
{
    GuardStore &g = model().guardStore();
    g.setAppNames({{"a.Editor", "Editor"}});
    g.setHistorySamples(samples(10, 30, [](int i) { return QHash<QString, quint64>{{"a.Editor", quint64(i + 1) << 28}}; }));
    open(64ull << 30);
    EXPECT_TRUE(shows(view->peakLabel()));
    EXPECT_TRUE(view->peakLabel()->text().startsWith("Peak 8.0 GB at "));
    EXPECT_EQ(view->heaviestLabel()->text(), "Heaviest: Editor");
    EXPECT_FALSE(shows(view->leaksCard()));
    // Using 8 of 64 GB: the axis still reaches the physical memory.
    EXPECT_GE(view->totalChart()->yAxisMax(), 64.0);
    EXPECT_DOUBLE_EQ(view->totalChart()->physicalGB(), 64.0);

    g.setLeaking({{"a.Editor", 2e9}, {"b.Other", 3e9}});
    EXPECT_TRUE(shows(view->leaksCard()));
    const QStringList rows = view->shownLeakRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("Other is growing about "));
    EXPECT_TRUE(rows[1].startsWith("Editor is growing about "));
}

TEST_F(HistoryPage, AppLinesInPaletteOrderTheHeaviestThick)
{
    model().guardStore().setHistorySamples(samples(10, 30, [](int) {
        QHash<QString, quint64> apps;
        for (int a = 0; a < 7; ++a)
            apps.insert(QStringLiteral("k.App%1").arg(a), quint64(10 - a) << 28);
        return apps;
    }));
    open();
    const auto &lines = view->byAppChart()->lines();
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]->name(), QStringLiteral("App%1").arg(i));
        EXPECT_EQ(lines[i]->pen().color(), HistoryView::palette().at(i));
        EXPECT_DOUBLE_EQ(lines[i]->pen().widthF(), i == 0 ? 2.6 : 1.4);
        EXPECT_EQ(lines[i]->count(), 10);
    }
}

TEST_F(HistoryPage, PointingAtOneChartShowsTheRuleInBoth)
{
    model().guardStore().setHistorySamples(
        samples(10, 30, [](int i) { return QHash<QString, quint64>{{"a.Editor", quint64(i + 1) << 28}}; }));
    open();
    TotalChart *total = view->totalChart();
    ByAppChart *byApp = view->byAppChart();
    // The middle of the by-app chart's plot.
    const QRectF plot = byApp->chart()->plotArea();
    const QPointF middle(plot.center().x(), plot.center().y());
    QMouseEvent move(QEvent::MouseMove, middle, byApp->viewport()->mapToGlobal(middle.toPoint()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(byApp->viewport(), &move);

    ASSERT_TRUE(view->hoverDate);
    ASSERT_TRUE(total->ruleDate());
    EXPECT_EQ(total->ruleDate(), byApp->ruleDate());
    const auto &points = view->prepared().total;
    EXPECT_EQ(*total->ruleDate(), points[HistoryView::nearest(points, *view->hoverDate)].first);
    EXPECT_TRUE(total->readout()->isVisible());
    EXPECT_TRUE(byApp->readout()->isVisible());
    ASSERT_EQ(total->readout()->rows().size(), 1);
    EXPECT_EQ(total->readout()->rows().first().label, "Used");
    ASSERT_EQ(byApp->readout()->rows().size(), 1);
    EXPECT_EQ(byApp->readout()->rows().first().label, "Editor");

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(byApp, &leave);
    EXPECT_FALSE(view->hoverDate);
    EXPECT_FALSE(total->ruleDate());
    EXPECT_FALSE(total->readout()->isVisible());
    EXPECT_FALSE(byApp->readout()->isVisible());
}
