// How often the GUI thread wakes for one sampler pass: the application as it
// starts (the real model, window, tray and sampler over this machine), the
// window open on the overview and nothing typed or hovered, for 60 s of
// passes at the window's 2 s cadence. A wake is a voluntary context switch
// of the GUI thread (it slept in the event loop, or on a reply, and was
// woken), as the kernel counts them for the thread.
//
// Reported per pass: voluntary switches (wakes), involuntary ones (the
// thread was preempted, not asleep), and the passes counted; and the wakes
// by cause: in the event loop's wait, by the event that ended the wait (the
// pass arriving, a timer, a job's answer), or while awake, by the event
// being handled (a paint: each paint of a window may cost a round trip to
// the display before it starts, as the window's pixels are shared with the
// display server and the toolkit waits until the server has read the last
// ones before it paints over them; it costs a wake when the answer is not
// there yet). Also how often each window painted and each timer fired per
// pass (a timer that fires while the thread sleeps wakes it).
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
#include "Ferrowick/app/MenuBarView.h"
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
#include <QSystemTrayIcon>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

#include <sys/resource.h>

namespace {

constexpr int kSeconds = 60;

struct Switches {
    double voluntary = 0;
    double involuntary = 0;
};

// The calling thread's context switches so far.
Switches switchesOfThisThread()
{
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0)
        return {};
    return {double(usage.ru_nvcsw), double(usage.ru_nivcsw)};
}

QString demangled(const char *mangled)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

// Who an object is: its class, its parent's class and its name.
QString who(const QObject *o)
{
    // A class without its own meta-object is told by its C++ type.
    QString name = o->metaObject() == &QObject::staticMetaObject ? demangled(typeid(*o).name())
                                                                 : QString::fromLatin1(o->metaObject()->className());
    if (o->parent())
        name += QStringLiteral("<") + QString::fromLatin1(o->parent()->metaObject()->className());
    if (!o->objectName().isEmpty())
        name += QStringLiteral(" ") + o->objectName();
    return name;
}

QString eventName(QEvent::Type type)
{
    switch (type) {
    case QEvent::MetaCall: return QStringLiteral("queued call");
    case QEvent::Timer: return QStringLiteral("timer");
    case QEvent::UpdateRequest: return QStringLiteral("paint");
    case QEvent::DeferredDelete: return QStringLiteral("deferred delete");
    default: return QStringLiteral("event ") + QString::number(int(type));
    }
}

// Tells each voluntary switch of the GUI thread by its cause: the event
// that ended a wait of the event loop (what woke it), or the event being
// handled when the thread slept while awake (a paint waiting for the
// display's answer, a lock). The count is read at every event, so a switch
// is charged to the event during which it happened.
struct EventCounter : QObject {
    QHash<QString, double> woken;    // by the event that ended the wait
    QHash<QString, double> handling; // by the event being handled
    QHash<QString, int> paints;      // by the class of the window painted
    QHash<QString, int> timers;      // by the timer's receiver
    double waitStart = -1;           // the count as the loop began to wait
    double last = 0;                 // the count at the last event
    QString current;                 // the event being handled

    // Switches since the last look, charged to what was being handled.
    void settle(double now)
    {
        if (now > last && !current.isEmpty())
            handling[current] += now - last;
        last = now;
    }
    void aboutToBlock()
    {
        settle(switchesOfThisThread().voluntary);
        current.clear();
        waitStart = last;
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const double now = switchesOfThisThread().voluntary;
        const QString what = eventName(e->type()) + QStringLiteral(" ") + who(o);
        if (waitStart >= 0) {
            // The first event after the wait: what ended it.
            if (now > waitStart)
                woken[what] += now - waitStart;
            waitStart = -1;
            last = now;
        } else {
            settle(now);
        }
        current = what;
        if (e->type() == QEvent::UpdateRequest && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            paints[QString::fromLatin1(o->metaObject()->className())]++;
        if (e->type() == QEvent::Timer)
            timers[who(o)]++;
        return false;
    }
};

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

        // The first passes fill the caches and build the pages' rows; then
        // from the end of one pass to the end of the pass 60 s later, so each
        // pass counted brings its arrival and the paints it caused once.
        constexpr qint64 warmUp = 3;
        constexpr qint64 measured = kSeconds / 2;
        qint64 passes = 0;
        EventCounter counter;
        Switches before, after;
        // The icon the tray shows: it should be painted again only when it
        // changes, so its paints can be told apart from needless ones.
        qint64 trayIcon = 0;
        int trayIconChanges = 0;
        QEventLoop measuring;
        QObject::connect(&model->get<Sampler>(), &Sampler::passFinished, &measuring, [&] {
            ++passes;
            const qint64 icon = app.menuBarExtra()->trayIcon()->icon().cacheKey();
            if (passes > warmUp && icon != trayIcon)
                ++trayIconChanges;
            trayIcon = icon;
            if (passes == warmUp) {
                qApp->installEventFilter(&counter);
                before = switchesOfThisThread();
                counter.last = before.voluntary;
            } else if (passes == warmUp + measured) {
                after = switchesOfThisThread();
                qApp->removeEventFilter(&counter);
                measuring.quit();
            }
        });
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &counter,
                         [&counter] { counter.aboutToBlock(); });
        measuring.exec();
        const double counted = double(measured);
        const auto print = [counted](const char *title, const QHash<QString, double> &causes) {
            double sum = 0;
            for (double n : causes)
                sum += n;
            std::fprintf(stderr, "%6.2f per pass %s:\n", sum / counted, title);
            QList<std::pair<double, QString>> sorted;
            for (auto it = causes.cbegin(); it != causes.cend(); ++it)
                sorted.append({it.value(), it.key()});
            std::sort(sorted.begin(), sorted.end(), std::greater<>());
            for (const auto &[n, what] : sorted)
                std::fprintf(stderr, "  %6.2f %s\n", n / counted, qPrintable(what));
        };
        print("woken in the event loop's wait, by the event that ended it", counter.woken);
        print("slept while handling an event (a paint waits for the display first)", counter.handling);
        for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
            std::fprintf(stderr, "%6.2f paints per pass of a window %s\n", it.value() / counted, qPrintable(it.key()));
        std::fprintf(stderr, "%6.2f changes per pass of the icon the tray shows\n", trayIconChanges / counted);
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
