// Pictures of every page with fixed data, light and dark, for comparing two
// builds pixel by pixel (a change meant to leave every page as it was), not
// a check: run by hand, such as (one command)
//   FERROWICK_SHOTS_DIR=/tmp/before QT_QPA_PLATFORM=offscreen dbus-run-session --
//     ./FerrowickTests --gtest_also_run_disabled_tests --gtest_filter='PagePictures.*'
// then the same for the other build into another folder, and
//   for f in /tmp/before/*.png; do compare -metric AE "$f" "/tmp/after/${f##*/}" null:; done
// Each picture is the main window's view, grabbed once its entrance is over.

#include "Core/VitalsSample.h"
#include "Ferrowick/features/history/HistoryRecord.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/ui/Theme.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "Shots.h"

#include <QApplication>
#include <QCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr quint64 GiB = 1ull << 30;

// Publishes one fixed pass: six applications with one process each, one orphan and three listening
// ports. Times are counted back from now, so the ages stay the same from run to run while the
// clock moves on: one hour for the applications, two for the orphan.
void showFixedMachine(PassFeed &feed, Core::Date now)
{
    Machine s;
    s.time = now;
    s.tick = 7;
    s.memory = ModelBuilders::memory(21 * GiB, 32 * GiB, Core::PressureLevel::normal, GiB / 2);
    const QList<std::pair<QString, double>> apps{{"Firefox", 23.4}, {"Code", 8.2},     {"node", 41.0},
                                                 {"Slack", 2.5},    {"Terminal", 1.2}, {"postgres", 0.4}};
    qint32 pid = 4100;
    for (const auto &[name, cpu] : apps) {
        Core::AppGroup g = ModelBuilders::group(name, quint64(cpu * 0.1 * GiB) + GiB / 3, pid);
        g.cpuPercent = cpu;
        g.startTime = now.addingTimeInterval(-3600);
        s.groups << g;
        Core::ProcessSample p;
        p.pid = pid;
        p.uid = 1000;
        p.name = name;
        p.path = "/usr/bin/" + name;
        p.arguments = {p.path};
        p.cwd = "/home/sam/code/storefront";
        p.startTime = g.startTime;
        // The only process of a group carries the group's whole footprint, so both levels show the
        // same figure.
        p.footprint = g.footprint;
        s.processes << p;
        ++pid;
    }
    s.orphans << ModelBuilders::orphan(6001, now.addingTimeInterval(-7200));
    s.unknownFootprint = 2 * GiB;
    // Owners are given by pid, counted from 4100 in the order of the list: 3000 belongs to node
    // (4102), 5173 to Firefox (4100) and 5432 to postgres (4105). A new application belongs at the
    // end of the list, or these numbers must move with it.
    setLatest(feed, s, {{3000, 4102, true, false}, {5173, 4100, true, false}, {5432, 4105, true, false}},
              {{3000, Core::PortHealth::healthy(200)},
               {5173, Core::PortHealth::unhealthy(QStringLiteral("No answer"))},
               {5432, Core::PortHealth::service(QStringLiteral("Postgres"))}});
}

// A sample worked out from its index alone, so two builds get the same curves. The remainders have
// different periods to keep the lines apart: cpu climbs from 0.20 to 0.40 over five samples and
// starts again.
Core::VitalsSample fixedVitals(int i)
{
    Core::VitalsSample v;
    v.cpu = 0.2 + 0.05 * (i % 5);
    // For i = 7 the first core is at 0.1 + 0.1 * 1 = 0.2 and the last at 0.9 - 0.1 * 3 = 0.6.
    v.perCore = {0.1 + 0.1 * (i % 3), 0.5, 0.3, 0.9 - 0.1 * (i % 4)};
    v.gpu = 0.15;
    v.diskReadPerSec = 1.5e6 + 1e5 * i;
    v.diskWritePerSec = 4e5;
    v.diskFree = 120 * GiB;
    v.diskTotal = 500 * GiB;
    v.netInPerSec = 2e5 + 3e4 * (i % 6);
    v.netOutPerSec = 5e4;
    // Three days, one hour, six minutes and forty seconds, counted in seconds.
    v.uptime = 3 * 86400 + 4000;
    v.loadAverage = 1.75;
    return v;
}

// Two hours of memory samples, one every 30 seconds and the oldest first: the first lies 239 * 30
// = 7170 seconds before now, the last at now itself.
QList<Core::HistorySample> fixedHistory(Core::Date now)
{
    QList<Core::HistorySample> out;
    for (int i = 0; i < 240; ++i) {
        Core::HistorySample s;
        s.t = now.addingTimeInterval(-30.0 * (239 - i));
        // A sawtooth: from 12 GiB up by 0.1 GiB a sample to 15.9 GiB, then back to 12 after 40
        // samples.
        s.used = quint64((12 + 4 * (i % 40) / 40.0) * GiB);
        // Firefox goes up and down between 2 and about 2.9 GiB, while node only grows, from 0.5 to
        // about 1.1 GiB.
        s.apps = {{"/opt/Firefox", quint64((2 + (i % 7) / 7.0) * GiB)},
                  {"/opt/node", quint64(GiB / 2 + i * (GiB / 400))}};
        out << s;
    }
    return out;
}

class PagePictures : public SharedModelTest {
protected:
    void shoot(Section section, const QString &name)
    {
        for (const bool dark : {false, true}) {
            QCursor::setPos(1435, 895); // over no control
            Theme::applyPalette(*qobject_cast<QApplication *>(QCoreApplication::instance()), dark);
            sharedWindowState().setSelection(section);
            QWidget host;
            auto *layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new MainWindow(model(), sharedWindowState(), &host));
            host.show();
            // Gives the window time to grow to the screen before that is undone; a maximized
            // window would not keep the size set next.
            Shots::settle(100);
            host.setWindowState(Qt::WindowNoState);
            host.resize(1320, 860);
            // The entrance and every fade run to their end.
            Shots::widget(host, name + (dark ? "-dark" : "-light"), MainWindow::sectionSpringMs + 1500);
        }
    }
};

} // namespace

// All data is in the model before the first view is built, and the history and the pass use the
// same moment as now, so they line up in time.
TEST_F(PagePictures, DISABLED_EveryPage)
{
    Platform::UserDefaults::standard().set("onboardingDone", true);
    const Core::Date now = Core::Date::now();
    // Fed in the order of the index, so the latest sample is i = 29 with cpu at 0.2 + 0.05 * 4 =
    // 0.40.
    for (int i = 0; i < 30; ++i)
        model().get<VitalsStore>().ingest(fixedVitals(i), ModelBuilders::memory(21 * GiB, 32 * GiB));
    model().get<HistoryRecord>().setSamples(fixedHistory(now));
    // The paths here must be the ones in fixedHistory, which names applications by path alone.
    model().get<MemoryHistory>().setAppNames({{"/opt/Firefox", "Firefox"}, {"/opt/node", "node"}});
    // Fits the samples, where node is the one that keeps growing.
    model().get<MemoryHistory>().setLeaking({{"/opt/node", 0.4 * GiB}});
    showFixedMachine(model().passes(), now);
    model().get<LocalhostStore>().setSelectedID(QStringLiteral("4102:3000"));

    // Goes by the catalog, so a new page gets its pictures without a change here, under its
    // section's raw value as the file name.
    for (const FeatureUi::Page &page : model().get<FeatureCatalog>().pages())
        shoot(page.section, page.section.rawValue());
}
