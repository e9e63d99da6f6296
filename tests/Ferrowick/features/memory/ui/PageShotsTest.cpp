// Pictures of the memory and history pages inside the main window, with a
// made-up machine and a generated day of history, for looking at by eye.
// Not part of the suite (the tests are disabled); run by hand under a
// display server, with FERROWICK_SHOTS naming the folder for the PNGs:
//   FERROWICK_SHOTS=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1440x900x24'
//     build/dev/tests/FerrowickTests --gtest_also_run_disabled_tests --gtest_filter='PageShots.*'
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/history/HistoryRecord.h"
#include "Ferrowick/features/history/ui/HistoryCharts.h"
#include "Ferrowick/features/history/ui/HistoryView.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/Theme.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr quint64 MiB = 1ull << 20;
constexpr quint64 GiB = 1ull << 30;

// Builds a group with its path as key. bundlePath is set for apps only, so other groups are looked
// up by their key, as settle() does for icons.
Core::AppGroup app(const QString &name, quint64 footprint, int helpers, double cpu, const QString &path, bool isApp,
                   std::optional<QString> bundleID = std::nullopt)
{
    // Static, so groups never share a pid. With 14 helpers the first group takes 4100 to 4114 and
    // the next begins at 4115. Building the machine again goes on counting from there.
    static qint32 nextPid = 4100;
    Core::AppGroup g;
    g.name = name;
    g.key = path;
    if (isApp)
        g.bundlePath = path;
    g.bundleID = bundleID;
    g.isApp = isApp;
    g.leaderPID = nextPid;
    for (int i = 0; i <= helpers; ++i)
        g.pids << nextPid++;
    g.footprint = footprint;
    g.cpuPercent = cpu;
    // Counted back from now, so the cards read about 3h 7m whenever the pictures are taken.
    g.startTime = Core::Date::now().addingTimeInterval(-(3 * 3600 + 7 * 60));
    return g;
}

// The path is put in front of the given arguments, as in a real command line, where the first
// entry is the program.
Core::Orphan orphanOf(qint32 pid, const QString &tool, QStringList args, const QString &cwd, quint64 footprint)
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = tool;
    o.process.path = QStringLiteral("/usr/bin/") + tool;
    o.process.arguments = QStringList{o.process.path} + args;
    o.process.cwd = cwd;
    o.process.footprint = footprint;
    o.leftBy = QStringLiteral("Terminal session (closed)");
    return o;
}

// Each call builds a new value with new pids and start times. settle() calls it just for the names
// and paths, which stay the same.
Machine machine()
{
    Machine s;
    s.memory.total = 32 * GiB;
    s.memory.used = quint64(21.4 * GiB);
    s.memory.appMemory = quint64(14.2 * GiB);
    s.memory.wired = quint64(3.1 * GiB);
    s.memory.compressed = quint64(1.6 * GiB);
    s.memory.cachedFiles = quint64(7.9 * GiB);
    s.memory.swapUsed = 512 * MiB;
    s.memory.pressure = Core::PressureLevel::warning;
    // A mix for the eye: apps with and without a bundle id, plain tools, long names, two groups of
    // equal size and one with no footprint at all.
    s.groups = {
        app("Firefox", quint64(3.4 * GiB), 14, 23.4, "/opt/firefox", true, "org.mozilla.firefox"),
        app("Visual Studio Code", quint64(2.2 * GiB), 9, 8.2, "/usr/share/code", true, "code"),
        app("Vim", 1200 * MiB, 0, 0.4, "/usr/bin/vim", true, "vim"),
        app("node", 980 * MiB, 3, 57.8, "/usr/bin/node", false),
        app("Python (v3.11)", 640 * MiB, 1, 2.0, "/usr/bin/python3.11", true, "python3.11"),
        app("postgres", 420 * MiB, 6, 1.2, "/usr/lib/postgresql/15/bin/postgres", false),
        app("Slack", 380 * MiB, 4, 0.3, "/opt/Slack", true),
        app("cargo", 250 * MiB, 0, 0, "/home/dev/.cargo/bin/cargo", false),
        app("App 10", 96 * MiB, 0, 0, "/opt/app10", true),
        app("App 2", 96 * MiB, 0, 0, "/opt/app2", true),
        app("gnome-terminal-server", 64 * MiB, 0, 0, "/usr/libexec/gnome-terminal-server", false),
        app("Helper", 0, 0, 0, "/opt/helper", false),
    };
    s.orphans = {
        orphanOf(5120, "node", {"node_modules/.bin/vite", "--port", "5173", "--host"}, "/home/dev/web", 310 * MiB),
        orphanOf(5188, "python3", {"manage.py", "runserver"}, "/home/dev/api", 88 * MiB),
    };
    s.unknownFootprint = quint64(4.3 * GiB);
    return s;
}

// A day of samples every 30 s: a working day's curve with a few heavy apps,
// one of them growing steadily.
QList<Core::HistorySample> generatedDay(Core::Date end)
{
    // The position matters: the base size falls as 2.6 / (1 + k), index 2 is the app that grows
    // and index 7 the one seen only by day. A new key belongs at the end, or those two checks have
    // to move with it.
    const QStringList keys{"org.mozilla.firefox",
                           "code",
                           "/usr/bin/node",
                           "python3.11",
                           "/opt/Slack",
                           "vim",
                           "/usr/lib/postgresql/15/bin/postgres",
                           "docker"};
    QList<Core::HistorySample> out;
    for (int i = 0; i < 2880; ++i) {
        Core::HistorySample s;
        // The samples run from oldest to newest: the first lies 86,370 seconds before the end and
        // the last falls exactly on it.
        s.t = end.addingTimeInterval(-30.0 * (2879 - i));
        // At 120 samples an hour this runs from 0 to just under 24, counted from the first sample
        // and not from midnight.
        const double hour = i / 120.0;
        const double work = hour > 8 && hour < 19 ? 1.0 : 0.35;
        // In working hours the level is 15.5 GiB, give or take 1.2, and outside them 11.6. Samples
        // 2301 to 2329, a quarter of an hour soon after work ends, add a spike of 5.5.
        double used = 9.5 + 6 * work + 1.2 * std::sin(i / 70.0) + (i > 2300 && i < 2330 ? 5.5 : 0);
        s.used = quint64(used * GiB);
        for (int k = 0; k < keys.size(); ++k) {
            // The sine takes away at most 0.15, so no app falls below about 0.2 GiB. That matters
            // because the value is converted to an unsigned number, which a negative one would not
            // survive. The 130 * k shifts the waves so that the curves do not move together.
            double gb = (2.6 / (1 + k)) * (0.5 + 0.5 * work) + 0.15 * std::sin((i + 130 * k) / 55.0) + 0.1;
            // Replaces the wave with a straight line from 0.3 to almost 1.9 GiB over the day.
            if (k == 2)
                gb = 0.3 + i / 2880.0 * 1.6; // the leaking one
            // The key is left out of the sample, not stored as zero, so the charts also get an app
            // that comes and goes.
            if (k == 7 && (hour < 9 || hour > 17))
                continue; // docker only by day
            s.apps.insert(keys[k], quint64(gb * GiB));
        }
        out << s;
    }
    return out;
}

class PageShots : public SharedModelTest {
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        folder = qEnvironmentVariable("FERROWICK_SHOTS");
        // The skip keeps the test body from running, but TearDown still does, so it has to cope
        // with a window that was never made.
        if (folder.isEmpty())
            GTEST_SKIP() << "FERROWICK_SHOTS is not set";
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // The window goes first, so no page is left to react while the shared model is emptied.
        window.reset();
        Theme::applyPalette(*qApp, true);
        model().get<HistoryRecord>().setSamples({});
        model().get<GuardStore>().setAppNames({});
        model().get<GuardStore>().setLeaking({});
        SharedModelTest::TearDown();
    }
    // Palette and section are set before the window is made, so it starts out with both. A second
    // call replaces the window, which also drops any search, filter or hover of the old page.
    void open(Section section, bool dark = true)
    {
        QCursor::setPos(1435, 895); // over no control
        Theme::applyPalette(*qApp, dark);
        sharedWindowState().setSelection(section);
        window = std::make_unique<MainWindow>(model(), sharedWindowState());
        window->resize(1440, 900);
        window->show();
        settle();
    }
    void settle()
    {
        // Section animations and icon lookups finish first.
        QTest::qWait(500);
        // Icons arrive later than the page, and a picture taken too early would lack them. Each
        // app is given up to 3 seconds; a missing icon is reported as a failure but the pictures
        // are still taken.
        for (const auto &g : machine().groups) {
            const QString path = g.bundlePath.value_or(g.key);
            if (g.isApp && !QTest::qWaitFor([&] { return AppIconCache::shared().isReady(path); }, 3000))
                ADD_FAILURE() << "no icon for " << path.toStdString();
        }
        QApplication::processEvents();
    }
    void save(const QString &name)
    {
        QApplication::processEvents();
        // ASSERT_TRUE leaves just this helper when saving fails; the test is marked as failed and
        // goes on with its next picture.
        ASSERT_TRUE(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }
    // Null when another section is open, which the tests check once after open().
    MemoryView *memory() { return qobject_cast<MemoryView *>(window->page()); }
    HistoryView *history() { return qobject_cast<HistoryView *>(window->page()); }

    QString folder;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(PageShots, DISABLED_MemoryPage)
{
    setMachine(model().passes(), machine());
    // The node group has no bundle id, so the leak is filed under its path.
    model().get<GuardStore>().setLeaking({{"/usr/bin/node", 1.6 * GiB}});
    open(Section::memory);
    ASSERT_NE(memory(), nullptr);
    save("memory-all");
    const char *names[] = {"memory-all", "memory-high", "memory-medium", "memory-low", "memory-orphans"};
    // Starts at 1 because the first name was saved above. The names have to stay in the order of
    // allFilters(), or pictures get the wrong label.
    for (int i = 1; i < 5; ++i) {
        memory()->setFilter(MemoryRules::allFilters().at(i));
        settle();
        save(names[i]);
    }
    memory()->setFilter(MemoryView::Filter::all);
    memory()->searchField()->setText("o");
    settle();
    save("memory-search");
    // No group has this in its name, so the page shows its message for a search without results.
    memory()->searchField()->setText("kubectl");
    settle();
    save("memory-search-none");
    memory()->searchField()->clear();
    settle();

    // The pointer over the node card: its buttons, and the order frozen.
    AppGroupCard *card = memory()->grid()->card("/usr/bin/node");
    ASSERT_NE(card, nullptr);
    const QPointF inside(20, 20);
    QEnterEvent enterGrid(inside, inside, inside);
    // Both events are needed: the one for the grid freezes the order and the one for the card
    // brings up its buttons. An event sent to the card does not stand in for the grid's own.
    QApplication::sendEvent(memory()->grid(), &enterGrid);
    QEnterEvent enterCard(inside, inside, inside);
    QApplication::sendEvent(card, &enterCard);
    // Gives the buttons time to come up fully before the picture.
    QTest::qWait(300);
    save("memory-hover");

    open(Section::memory, false);
    save("memory-all-light");
}

TEST_F(PageShots, DISABLED_HistoryPage)
{
    const Core::Date now = Core::Date::now();
    setMachine(model().passes(), machine());
    GuardStore &guard = model().get<GuardStore>();
    // Samples carry keys alone, so the history needs these names for its labels. The postgres path
    // has samples but no entry here.
    guard.setAppNames({{"org.mozilla.firefox", "Firefox"},
                       {"code", "Visual Studio Code"},
                       {"/usr/bin/node", "node"},
                       {"python3.11", "Python (v3.11)"},
                       {"/opt/Slack", "Slack"},
                       {"vim", "Vim"},
                       {"docker", "Docker"}});
    model().get<HistoryRecord>().setSamples(generatedDay(now));
    // 1.6 GiB over 24 hours is what the node curve in generatedDay() gains in one hour, so the
    // mark and the drawn line agree.
    guard.setLeaking({{"/usr/bin/node", 1.6 * GiB / 24}, {"/opt/Slack", 300.0 * MiB}});
    open(Section::history);
    ASSERT_NE(history(), nullptr);
    save("history-24h");

    // The pointer over the by-app chart, two thirds across.
    ByAppChart *chart = history()->byAppChart();
    const QRectF plot = chart->chart()->plotArea();
    const QPointF at(plot.left() + plot.width() * 0.66, plot.center().y());
    // A chart view gets its mouse events through the viewport, so the move is sent there, with the
    // position in the viewport's own coordinates and again in screen coordinates.
    QMouseEvent move(QEvent::MouseMove, at, chart->viewport()->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(chart->viewport(), &move);
    settle();
    save("history-hover");
    // Takes the hover away by hand, since no leave event follows and the marker would stay in the
    // next pictures.
    history()->setHoverDate(std::nullopt);

    history()->setHours(6);
    settle();
    save("history-6h");
    history()->setHours(1);
    settle();
    save("history-1h");

    open(Section::history, false);
    save("history-24h-light");

    // Keeps the last two of the 2880 samples, 30 seconds apart, which is too little for a curve.
    // The page is opened again, in dark, to start from this short history.
    model().get<HistoryRecord>().setSamples(generatedDay(now).mid(2878));
    open(Section::history);
    save("history-empty");
}

TEST_F(PageShots, DISABLED_OverviewIcons)
{
    setMachine(model().passes(), machine());
    // The same machine on the overview, where settle() waits for the app icons before the picture
    // is taken.
    open(Section::overview);
    save("overview");
}
