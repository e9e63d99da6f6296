// The command palette's keystroke to finished paint, as the user sees it: a
// key sent through the X server (XTest) to the real main window with the
// palette open, timed until the window's pixels on the server stop changing
// (XDamage on the window). Typing "node" and taking it back with BackSpace,
// over the overview and over the memory page, beside a bare QLineEdit in a
// window of its own, the floor of any text field on the same server.
//
// Needs a real X server with a window manager, for example:
//   Xvfb :75 -screen 0 1600x1000x24 & DISPLAY=:75 openbox &
//   DISPLAY=:75 QT_QPA_PLATFORM=xcb PaletteKeysBench --benchmark_repetitions=3
// Each iteration is one key; the counters give the median and the 10th and
// 90th percentiles of typing and of BackSpace in milliseconds.

#include "Ferrowick/shell/CommandPaletteView.h"
#include "Ferrowick/shell/MainWindow.h"
#include "PageBenchMain.h"
#include "PaletteModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

using PaletteBenchModel::model;
using PaletteBenchModel::windowState;
using Clock = std::chrono::steady_clock;

// No damage for this long after a key's last one: its paint is finished.
constexpr int kQuietMs = 60;

// A connection of its own to the X server: it sends the keys and hears the
// window's damage, apart from the connection Qt paints through.
class XProbe {
public:
    XProbe() : display_(XOpenDisplay(nullptr))
    {
        int error = 0, major = 0, minor = 0;
        if (display_ && XTestQueryExtension(display_, &eventBase_, &error, &major, &minor) &&
            XDamageQueryExtension(display_, &eventBase_, &error))
            notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    }
    ~XProbe()
    {
        notifier_.reset();
        if (damage_)
            XDamageDestroy(display_, damage_);
        if (display_)
            XCloseDisplay(display_);
    }
    bool ok() const { return notifier_ != nullptr; }

    // Gives `window` the keyboard, as a click on it would.
    void focus(WId window)
    {
        XRaiseWindow(display_, Window(window));
        XSetInputFocus(display_, Window(window), RevertToParent, CurrentTime);
        XFlush(display_);
    }

    void watch(WId window)
    {
        if (damage_)
            XDamageDestroy(display_, damage_);
        damage_ = XDamageCreate(display_, Window(window), XDamageReportRawRectangles);
        XFlush(display_);
    }

    // Sends one key press and release; returns when it left for the server.
    Clock::time_point key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        const Clock::time_point sent = Clock::now();
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
        return sent;
    }

    // Runs Qt's event loop until the window has been quiet for kQuietMs;
    // the time of its last damage, if any came.
    std::optional<Clock::time_point> lastDamageUntilQuiet()
    {
        std::optional<Clock::time_point> last;
        QTimer quiet;
        quiet.setSingleShot(true);
        quiet.setTimerType(Qt::PreciseTimer);
        quiet.start(kQuietMs);
        while (quiet.isActive()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (drainDamage()) {
                last = Clock::now();
                quiet.start(kQuietMs);
            }
        }
        return last;
    }

private:
    bool drainDamage()
    {
        bool damaged = false;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            damaged = damaged || event.type == eventBase_ + XDamageNotify;
        }
        return damaged;
    }

    Display *display_;
    int eventBase_ = 0;
    Damage damage_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

void waitUntilActive(QWidget &window)
{
    window.activateWindow();
    QElapsedTimer t;
    t.start();
    while (!window.isActiveWindow() && t.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Types "node" and takes it back, one key per iteration, into the focused
// field of `window`.
void typeAndTakeBack(benchmark::State &state, QWidget &window)
{
    XProbe probe;
    if (!probe.ok()) {
        state.SkipWithError("needs an X server with XTest and XDamage (QT_QPA_PLATFORM=xcb)");
        return;
    }
    // A steady cursor: its blink would count as the window changing.
    QApplication::setCursorFlashTime(0);
    probe.focus(window.winId());
    waitUntilActive(window);
    probe.watch(window.winId());
    probe.lastDamageUntilQuiet();
    if (!window.isActiveWindow()) {
        state.SkipWithError("the window did not get the keyboard (is a window manager running?)");
        return;
    }

    const KeySym word[] = {XK_n, XK_o, XK_d, XK_e};
    std::vector<double> typing, backspace;
    int step = 0, lost = 0;
    for (auto _ : state) {
        const int at = step++ % 8;
        const bool typed = at < 4;
        const Clock::time_point sent = probe.key(typed ? word[at] : XK_BackSpace);
        const auto painted = probe.lastDamageUntilQuiet();
        if (!painted) {
            ++lost;
            state.SetIterationTime(0);
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(*painted - sent).count();
        state.SetIterationTime(ms / 1000);
        (typed ? typing : backspace).push_back(ms);
    }
    state.counters["type_median"] = percentile(typing, 0.5);
    state.counters["type_p10"] = percentile(typing, 0.1);
    state.counters["type_p90"] = percentile(typing, 0.9);
    state.counters["bs_median"] = percentile(backspace, 0.5);
    state.counters["bs_p10"] = percentile(backspace, 0.1);
    state.counters["bs_p90"] = percentile(backspace, 0.9);
    state.counters["unpainted"] = lost;
}

void paletteKeys(benchmark::State &state)
{
    const Section page = state.range(0) == 0 ? Section::overview : Section::memory;
    windowState().setSelection(page);
    windowState().setWelcomeShown(false);
    windowState().setPaletteShown(false);
    MainWindow window(model(), windowState());
    window.resize(1200, 800);
    window.show();
    waitUntilActive(window);
    windowState().setPaletteShown(true);
    if (!window.commandPalette()) {
        state.SkipWithError("no palette");
        return;
    }
    typeAndTakeBack(state, window);
    state.counters["commands"] = double(window.commandPalette()->state().results().size());
    windowState().setPaletteShown(false);
    windowState().setSelection(Section::overview);
}
BENCHMARK(paletteKeys)
    ->ArgName("memoryPage")
    ->DenseRange(0, 1)
    ->Iterations(160)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void bareLineEdit(benchmark::State &state)
{
    QLineEdit field;
    field.resize(620, 40);
    field.show();
    waitUntilActive(field);
    field.setFocus();
    typeAndTakeBack(state, field);
}
BENCHMARK(bareLineEdit)->Iterations(160)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The real window on the X server, not the offscreen stand-in.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return runBenchmarksAtHome<QApplication>(argc, argv);
}
