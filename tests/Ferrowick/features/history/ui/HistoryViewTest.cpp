/*
 * Drives the whole history page with a fake history and a fixed clock, and checks what the user
 * would see. A test fills the fake, calls open() to build and show the view, and may then change
 * the fake again to see the page follow. Clicks, mouse moves and leave events are sent directly to
 * the widgets. The calculations have tests of their own, so these look at visibility, texts, line
 * styles and the link between the two charts.
 */
#include "Ferrowick/features/history/ui/HistoryView.h"
#include "FakeMemoryHistory.h"
#include "Ferrowick/features/history/ui/HistoryCharts.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "HistorySamples.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace HistorySamples;

// --- The page ---

namespace {

class HistoryPage : public ::testing::Test {
protected:
    // Not done in SetUp, because a test sets its samples first and may choose the physical memory.
    // Showing the view and processing events lets the layout settle, so the charts have a real
    // plot area.
    void open(quint64 physical = 64ull << 30)
    {
        view = std::make_unique<HistoryView>(
            history, [] { return now; }, physical);
        view->resize(1100, 900);
        view->show();
        QApplication::processEvents();
    }
    // Asks whether the widget would be visible within the view, whatever the state of the window
    // itself.
    bool shows(QWidget *w) const { return w->isVisibleTo(view.get()); }
    FakeMemoryHistory history;
    std::unique_ptr<HistoryView> view; // destroyed before the history it reads
};

} // namespace

TEST_F(HistoryPage, CollectingHistoryWithoutAPicker)
{
    history.setSamples(samples(2));
    open();
    EXPECT_TRUE(shows(view->emptyView()));
    EXPECT_EQ(view->emptyView()->title(), "Collecting history");
    EXPECT_EQ(view->emptyView()->description(),
              "Ferrowick records memory every 30 seconds. Check back in a few minutes.");
    EXPECT_FALSE(shows(view->rangePicker()));

    // Three samples over the last two hours: the charts, until 1 h holds fewer than 3.
    history.setSamples(samples(3, 3600));
    EXPECT_TRUE(shows(view->rangePicker()));
    EXPECT_EQ(view->hours, 24);
    view->rangePicker()->segmentAt(0)->click();
    EXPECT_EQ(view->hours, 1);
    EXPECT_TRUE(shows(view->emptyView()));
    EXPECT_FALSE(shows(view->rangePicker()));
}

TEST_F(HistoryPage, HeaderLeaksAndPhysicalMemory)
{
    history.setAppNames({{"a.Editor", "Editor"}});
    history.setSamples(samples(10, 30, [](int i) {
        return QHash<QString, quint64>{{"a.Editor", quint64(i + 1) << 28}};
    }));
    open(64ull << 30);
    EXPECT_TRUE(shows(view->peakLabel()));
    EXPECT_TRUE(view->peakLabel()->text().startsWith("Peak 8.0 GB at "));
    EXPECT_EQ(view->heaviestLabel()->text(), "Heaviest: Editor");
    EXPECT_FALSE(shows(view->leaksCard()));
    // Using 8 of 64 GB: the axis still reaches the physical memory.
    EXPECT_GE(view->totalChart()->yAxisMax(), 64.0);
    EXPECT_DOUBLE_EQ(view->totalChart()->physicalGB(), 64.0);

    // Set while the page is open, so the card must appear without a reload. The faster app is
    // listed second here and must be shown first; b.Other has no given name and falls back to its
    // short one.
    history.setLeaking({{"a.Editor", 2e9}, {"b.Other", 3e9}});
    EXPECT_TRUE(shows(view->leaksCard()));
    const QStringList rows = view->shownLeakRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("Other is growing about "));
    EXPECT_TRUE(rows[1].startsWith("Editor is growing about "));
}

TEST_F(HistoryPage, AppLinesInPaletteOrderTheHeaviestThick)
{
    history.setSamples(samples(10, 30, [](int) {
        QHash<QString, quint64> apps;
        // Seven apps from 2.5 GiB down to 1 GiB in steps of a quarter; App6 is the smallest and
        // gets no line.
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
        EXPECT_EQ(lines[i]->pen().color(), HistoryRules::palette().at(i));
        // The lines come heaviest first, so only index 0 is drawn thick.
        EXPECT_DOUBLE_EQ(lines[i]->pen().widthF(), i == 0 ? 2.6 : 1.4);
        EXPECT_EQ(lines[i]->count(), 10);
    }
}

TEST_F(HistoryPage, PointingAtOneChartShowsTheRuleInBoth)
{
    history.setSamples(samples(10, 30, [](int i) {
        return QHash<QString, quint64>{{"a.Editor", quint64(i + 1) << 28}};
    }));
    open();
    TotalChart *total = view->totalChart();
    ByAppChart *byApp = view->byAppChart();
    // The middle of the by-app chart's plot.
    const QRectF plot = byApp->chart()->plotArea();
    const QPointF middle(plot.center().x(), plot.center().y());
    QMouseEvent move(QEvent::MouseMove, middle, byApp->viewport()->mapToGlobal(middle.toPoint()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the results can be checked without running the event loop.
    // The move goes to the viewport, whose coordinates it carries.
    QApplication::sendEvent(byApp->viewport(), &move);

    ASSERT_TRUE(view->hoverDate);
    ASSERT_TRUE(total->ruleDate());
    EXPECT_EQ(total->ruleDate(), byApp->ruleDate());
    const auto &points = view->prepared().total;
    // hoverDate is the date under the pointer; both rules snap from it to the nearest point of the
    // total, so they stay aligned.
    EXPECT_EQ(*total->ruleDate(), points[HistoryRules::nearest(points, *view->hoverDate)].first);
    EXPECT_TRUE(total->readout()->isVisible());
    EXPECT_TRUE(byApp->readout()->isVisible());
    ASSERT_EQ(total->readout()->rows().size(), 1);
    EXPECT_EQ(total->readout()->rows().first().label, "Used");
    ASSERT_EQ(byApp->readout()->rows().size(), 1);
    EXPECT_EQ(byApp->readout()->rows().first().label, "Editor");

    // Leaving one chart must clear the shared date, and with it the rule and readout of the other
    // chart too.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(byApp, &leave);
    EXPECT_FALSE(view->hoverDate);
    EXPECT_FALSE(total->ruleDate());
    EXPECT_FALSE(total->readout()->isVisible());
    EXPECT_FALSE(byApp->readout()->isVisible());
}
