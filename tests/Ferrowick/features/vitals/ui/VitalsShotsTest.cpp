// Pictures of the vitals page for a person to look at: saved only when
// FERROWICK_SHOTS_DIR names a folder (run under a real X server for the
// desktop's own rendering); otherwise the page is only built and drawn.
#include "Ferrowick/features/vitals/VitalsProbe.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/features/vitals/ui/MetricCard.h"
#include "Ferrowick/features/vitals/ui/MetricGrid.h"
#include "Ferrowick/features/vitals/ui/NetworkByAppCard.h"
#include "Ferrowick/features/vitals/ui/VitalsFeature.h"
#include "Ferrowick/features/vitals/ui/VitalsView.h"
#include "Ferrowick/ui/BrandBackground.h"
#include "Ferrowick/ui/Theme.h"
#include "ModelBuilders.h"
#include "ScriptedTraffic.h"
#include "SharedModel.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The page on the window's backdrop, as the main window shows it.
class Backdrop : public QWidget {
public:
    // The layout makes the page a child of this widget, so the page is deleted with it. Without
    // margins the page covers the whole window.
    explicit Backdrop(QWidget *page)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        BrandBackground::paint(p, QRectF(rect()), vitalsFeatureUi().pages.first().tint, Theme::isDark(palette()));
    }
};

// Builds and draws the whole page from made-up data. A test first fills the model's store through
// feedHistory, then calls shoot for each width with fresh traffic from trafficOf. That traffic is
// also kept in the fixture, because the loops waiting on it have to be ended after the views are
// gone.
class VitalsShotsTest : public SharedModelTest {
protected:
    void TearDown() override
    {
        for (const auto &t : traffics)
            EXPECT_TRUE(finishTraffic(t));
        // The newest reading in the store is then an empty one instead of this test's figures.
        model().get<VitalsStore>().ingest(Core::VitalsSample{}, Core::MemoryStats::zero);
        SharedModelTest::TearDown();
    }

    // The page at a grid width, drawn whole (beyond the window's height).
    void shoot(std::shared_ptr<ScriptedTraffic> traffic, const Core::MemoryStats &memory, int gridWidth,
               const QString &name)
    {
        // The window below takes ownership through its layout, so the view goes when shoot
        // returns.
        auto *view = new VitalsView(model().get<VitalsStore>(), model().passes(), traffic);
        view->setMemory(memory);
        view->setGroups(groups());
        Backdrop window(view);
        // The extra 40 is only a first guess at what surrounds the grid; the loop below corrects
        // it.
        window.resize(gridWidth + 40, 900);
        window.show();
        QCoreApplication::processEvents();
        // A scroll bar takes its width from the page: widen until the grid has its width.
        for (int i = 0; i < 3 && view->grid()->width() != gridWidth; ++i) {
            // Adds exactly what is missing: a grid of 640 where 656 is wanted widens the window by
            // 16. The new width is known only after the events have run, and a resize can change
            // the scroll bar, hence up to three tries.
            window.resize(window.width() + gridWidth - view->grid()->width(), 900);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(view->grid()->width(), gridWidth);
        EXPECT_TRUE(traffic->wake(2.0)); // the second reading gives the network card its rates
        // New rows reach the scroll area through a few rounds of layout requests.
        QWidget *content = view->grid()->parentWidget();
        // Ends once five rounds of events leave the size unchanged. A default QSize is invalid and
        // differs from any real size, so the body runs at least once.
        for (QSize last; last != content->size();) {
            last = content->size();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        // The image is sized in device pixels. Setting the ratio afterwards lets the painting
        // below use the widget's own coordinates.
        QImage picture(content->size() * window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(window.devicePixelRatioF());
        {
            // This painter must end before render starts its own on the same image, which is what
            // the block is for.
            QPainter p(&picture);
            BrandBackground::paint(p, QRectF(QPointF(0, 0), QSizeF(content->size())),
                                   vitalsFeatureUi().pages.first().tint, Theme::isDark(window.palette()));
        }
        // DrawChildren alone leaves out the widget's own background, which could otherwise cover
        // the backdrop just painted.
        content->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString folder = qEnvironmentVariable("FERROWICK_SHOTS_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(picture.save(folder + u'/' + name + QStringLiteral(".png")));
        }
    }

    std::shared_ptr<ScriptedTraffic> trafficOf(const QList<Core::AppGroup> &groups)
    {
        auto traffic = std::make_shared<ScriptedTraffic>();
        QHash<qint32, Core::NetTop::Counter> first, second;
        quint64 scale = 1;
        for (const auto &g : groups) {
            first.insert(g.leaderPID, {0, 0});
            // The counters triple from group to group so that the rates spread widely. Over the 2
            // seconds that shoot lets pass, the first group receives 180,000 / 2 = 90,000 bytes
            // per second and the sixth 243 times as much.
            second.insert(g.leaderPID, {scale * 180'000, scale * 25'000});
            scale *= 3;
        }
        first.insert(48213, {0, 0});
        second.insert(48213, {9'000, 2'000}); // a process in no group
        traffic->readings = {first, second};
        traffics << traffic;
        return traffic;
    }

    QList<std::shared_ptr<ScriptedTraffic>> traffics;

    static QList<Core::AppGroup> groups()
    {
        QList<Core::AppGroup> out;
        const QList<std::tuple<const char *, double, quint64>> apps{{"Code", 38.2, 2'400}, {"Firefox", 21.7, 3'100},
                                                                    {"node", 12.4, 640},   {"Terminal", 3.1, 180},
                                                                    {"Slack", 2.6, 900},   {"postgres", 0.8, 220}};
        qint32 pid = 2100;
        for (const auto &[name, cpu, mb] : apps) {
            // The sizes are in MB and held in 64 bits, so 3,100 shifted by 20 does not overflow.
            Core::AppGroup g = ModelBuilders::group(QString::fromLatin1(name), mb << 20, pid);
            g.cpuPercent = cpu;
            g.isApp = false;
            out << g;
            // Separate pids keep the groups apart in trafficOf, which files its counters under
            // leaderPID.
            pid += 37;
        }
        return out;
    }

    // Ninety passes of made-up history ending in `last`.
    void feedHistory(const Core::VitalsSample &last, const Core::MemoryStats &memory)
    {
        for (int i = 0; i < 89; ++i) {
            Core::VitalsSample s = last;
            // Runs between 0 and 1, with a full swing about every 44 passes, so the history holds
            // roughly two waves. The CPU share moves between 0.15 and 0.5 with it.
            const double wave = 0.5 + 0.5 * std::sin(i / 7.0);
            s.cpu = 0.15 + 0.35 * wave;
            if (s.gpu)
                s.gpu = 0.2 + 0.3 * (1 - wave);
            s.netInPerSec = 40'000 + 900'000 * wave * wave;
            s.netOutPerSec = 12'000 + 150'000 * (1 - wave);
            // The negative half of the wave is cut to 0, which gives the disk idle stretches.
            s.diskReadPerSec = 2'000'000 * std::max(0.0, std::sin(i / 4.0));
            s.diskWritePerSec = 600'000 * std::max(0.0, std::cos(i / 5.0));
            Core::MemoryStats m = memory;
            m.used = quint64(double(memory.used) * (0.9 + 0.1 * wave));
            model().get<VitalsStore>().ingest(s, m);
        }
        // The last pass goes in unaltered, so the cards show the figures the test has set.
        model().get<VitalsStore>().ingest(last, memory);
    }

    Core::MemoryStats memory()
    {
        Core::MemoryStats m = Core::MemoryStats::zero;
        m.total = 16ull << 30;
        m.used = quint64(10.4 * (1ull << 30));
        m.pressure = Core::PressureLevel::warning;
        return m;
    }
};

} // namespace

TEST_F(VitalsShotsTest, DesktopAtTheColumnBoundary)
{
    Core::VitalsSample s;
    s.cpu = 0.31;
    // Covers all three bar tones: 0.91 and 0.86 are above 0.85, 0.55 and 0.64 above 0.5, the rest
    // at or below it.
    s.perCore = {0.12, 0.55, 0.91, 0.3, 0.86, 0.5, 0.07, 0.64};
    s.loadAverage = 2.47;
    s.netInPerSec = 1.26e6;
    s.netOutPerSec = 184e3;
    s.diskReadPerSec = 3.4e6;
    s.diskWritePerSec = 420e3;
    s.diskFree = 180ull << 30;
    s.diskTotal = 476ull << 30;
    s.uptime = 2 * 86400 + 4 * 3600 + 12 * 60;
    const Core::MemoryStats m = memory();
    feedHistory(s, m);
    // The widths are one pixel apart, so a change of layout between them shows when the pictures
    // are compared. Each gets its own traffic, since every card has to start from the first
    // reading.
    for (const int width : {655, 656})
        shoot(trafficOf(groups()), m, width, QStringLiteral("vitals-%1").arg(width));
}

TEST_F(VitalsShotsTest, LaptopFromFixtureTrees)
{
    Platform::SystemRoots roots;
    roots.proc = QStringLiteral(FERROWICK_FIXTURES "/proc");
    roots.sys = QStringLiteral(FERROWICK_FIXTURES "/sys/laptop");
    VitalsProbe probe(roots, QStringLiteral("/"));
    Core::VitalsSample s = QCoro::waitFor(probe.sample());
    // These three come from the fixture files. If one is not found the test stops here, before
    // drawing pictures that lack what they are meant to show.
    ASSERT_TRUE(s.gpu);
    ASSERT_TRUE(s.battery);
    ASSERT_EQ(s.thermal, Core::ThermalLevel::serious);
    // A single sample has no earlier reading to compare with, so the CPU and network figures are
    // filled in by hand.
    s.cpu = 0.47;
    s.perCore = {0.62, 0.88, 0.35, 0.51};
    s.loadAverage = 3.12;
    s.netInPerSec = 310e3;
    s.netOutPerSec = 52e3;
    const Core::MemoryStats m = memory();
    feedHistory(s, m);
    for (const int width : {655, 1100})
        shoot(trafficOf(groups()), m, width, QStringLiteral("vitals-laptop-%1").arg(width));
}
