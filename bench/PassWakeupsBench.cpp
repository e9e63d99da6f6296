// How often the GUI thread wakes for one sampler pass: the application as it
// starts (the real model, window, tray and sampler over this machine), the
// window open on the overview and nothing typed or hovered, for 60 s of
// passes at the window's 2 s cadence. A wake is a voluntary context switch
// of the GUI thread (it slept in the event loop, or on a reply, and was
// woken): read from /proc/thread-self/status before and after.
//
// Reported per pass: voluntary switches (wakes), involuntary ones (the
// thread was preempted, not asleep), and the passes counted.
//
// Also reported: how often each window painted per pass (the main window
// and the tray icon; each paint of a window costs a round trip to the
// display before it starts: the window's pixels are shared with the display
// server, and the toolkit waits until the server has read the last ones
// before it paints over them), and how often each timer of the GUI thread
// fired per pass (a timer that fires while the thread sleeps wakes it).
//
// It draws on the display in DISPLAY, as the application does: the
// offscreen platform hides the round trips a real display costs. Run it on
// a display of its own with a window manager and a tray (one command):
//   Xvfb :98 -screen 0 1440x900x24 & DISPLAY=:98 openbox & DISPLAY=:98 tint2 &
//     DISPLAY=:98 dbus-run-session -- build/release/bench/PassWakeupsBench
// Without a display it skips, saying so; QT_QPA_PLATFORM=offscreen counts
// the pass alone, with no display.
#include "Ferrowick/app/AppDelegate.h"
#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/WindowState.h"
#include "Platform/base/Allocator.h"
#include "Platform/desktop/Notifications.h"

#include "BenchModel.h"
#include "Ferrowick/app/FeatureList.h"
#include "Ferrowick/shell/Composition.h"
#include "PageBenchMain.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kSeconds = 60;

struct Switches {
    double voluntary = 0;
    double involuntary = 0;
};

// The calling thread's context switches so far.
Switches switchesOfThisThread()
{
    Switches s;
    QFile status(QStringLiteral("/proc/thread-self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return s;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            s.voluntary = line.mid(24).trimmed().toDouble();
        else if (line.startsWith("nonvoluntary_ctxt_switches:"))
            s.involuntary = line.mid(27).trimmed().toDouble();
    }
    return s;
}

struct EventCounter : QObject {
    QHash<QString, int> counts;
    QHash<QString, int> paints; // by the class of the window painted
    QHash<QString, int> timers; // by the class of the timer's receiver
    bool woke = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::UpdateRequest && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            paints[QString::fromLatin1(o->metaObject()->className())]++;
        if (e->type() == QEvent::Timer) {
            QString who = QString::fromLatin1(o->metaObject()->className());
            if (o->parent())
                who += QStringLiteral("<") + QString::fromLatin1(o->parent()->metaObject()->className());
            timers[who]++;
        }
        if (!woke)
            return false;
        woke = false;
        QString who = o->metaObject()->className();
        if (o->parent())
            who += QStringLiteral("<") + o->parent()->metaObject()->className();
        if (o->objectName().size())
            who += QStringLiteral(" ") + o->objectName();
        counts[QString::number(int(e->type())) + " " + who]++;
        return false;
    }
};

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Set when the benchmark has neither a display nor a platform asked for.
bool noDisplay = false;

void guiWakeupsPerPass(benchmark::State &state)
{
    for (auto _ : state) {
        if (noDisplay) {
            state.SkipWithError("no display: run it with DISPLAY set (Xvfb with a window manager and a tray), "
                                "or with QT_QPA_PLATFORM=offscreen for the pass alone");
            return;
        }
        // The application answers notifications: a server on the session
        // bus (one of the benchmark's own under dbus-run-session).
        Platform::Notifications notifications(QDBusConnection::sessionBus());
        AppEnvironment environment = benchEnvironment();
        environment.notifications = &notifications;
        auto model = std::make_unique<AppModel>(environment);
        if (const auto error = Composition::compose(*model, standardFeatures())) {
            state.SkipWithError(qPrintable(*error));
            return;
        }
        WindowState shell(*model);
        MainWindowController windows(*model, shell);
        FerrowickApp app(*model, shell, windows);
        app.delegate().applicationDidFinishLaunching(); // starts the modules and opens the window

        qint64 passes = 0;
        QObject::connect(&model->get<Sampler>(), &Sampler::passFinished, [&passes] { ++passes; });
        // The first passes fill the caches and build the pages' rows.
        while (passes < 3)
            runFor(100);

        EventCounter counter;
        qApp->installEventFilter(&counter);
        double blockedAt = 0, inPoll = 0;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &counter,
                         [&] { blockedAt = switchesOfThisThread().voluntary; });
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &counter, [&] {
            const double now = switchesOfThisThread().voluntary;
            if (blockedAt > 0 && now > blockedAt) {
                counter.woke = true;
                inPoll += now - blockedAt;
            }
            blockedAt = 0;
        });
        const Switches before = switchesOfThisThread();
        const qint64 passesBefore = passes;
        runFor(kSeconds * 1000);
        const Switches after = switchesOfThisThread();
        const double counted = double(passes - passesBefore);
        qApp->removeEventFilter(&counter);
        std::fprintf(stderr, "%.2f of the wakes per pass in the event loop's wait\n", inPoll / counted);
        for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
            if (it.value() >= 1)
                std::fprintf(stderr, "%6.2f %s\n", it.value() / counted, qPrintable(it.key()));
        for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
            std::fprintf(stderr, "%6.2f paints per pass of a window %s\n", it.value() / counted, qPrintable(it.key()));
        for (auto it = counter.timers.cbegin(); it != counter.timers.cend(); ++it)
            std::fprintf(stderr, "%6.2f timer events per pass of %s\n", it.value() / counted, qPrintable(it.key()));

        const double wakes = (after.voluntary - before.voluntary) / counted;
        const double preempted = (after.involuntary - before.involuntary) / counted;
        std::fprintf(stderr, "%.0f passes: %.2f wakes per pass (%.2f preempted)\n", counted, wakes, preempted);
        state.counters["passes"] = counted;
        state.counters["wakes_per_pass"] = wakes;
        state.counters["preempted_per_pass"] = preempted;
        windows.windowWillClose();
    }
}
BENCHMARK(guiWakeupsPerPass)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The display the application would draw on, unless a platform is asked
    // for; without either there is nothing to count.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            noDisplay = true;
        else
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    Platform::Allocator::mapLargeBlocksApart();
    Platform::Allocator::shareHeaps(); // as the application starts
    return runPageBenchmarks(argc, argv);
}
