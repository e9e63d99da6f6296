// What the application holds in memory over an hour of use: the real main
// window (and the tray entry) over the real model, fed by the real sampler
// from a made-up machine of about 240 processes that churns as a developer's
// does — builds and scripts start and end, test binaries get new names and
// paths, dev servers move to other ports, CPU shares move every pass. The
// passes come at the window's 2 s cadence on a simulated clock, so an hour
// runs in a minute or two; every page is visited in turn, over and over, and
// the command palette is opened once a round.
//
// Reported (MiB): resident memory (VmRSS) and the malloc heap in use and
// held (mallinfo2), at start with the window open on the overview, after
// the first visit of every page, and every simulated 10 minutes up to an
// hour. Every figure is taken on the overview, so they compare.
#include "Ferrowick/app/MenuBarView.h"
#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/engine/SamplerSources.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/CommandPaletteView.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/base/Allocator.h"

#include "BenchApp.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "OverviewPasses.h"
#include "PageBenchMain.h"

#include <QApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr double kPassSeconds = 2;  // the sampler's cadence with the window open
constexpr int kPassesPerVisit = 15; // half a minute on each page
constexpr int kMinutes = 60;

struct Memory {
    double rss = 0;      // resident, MiB
    double heapUsed = 0; // malloc'd and not freed, MiB
    double heapHeld = 0; // what malloc holds from the system (arenas and mmaps), MiB
};

Memory measure()
{
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                m.rss = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    const struct mallinfo2 info = mallinfo2();
    m.heapUsed = double(info.uordblks + info.hblkhd) / (1 << 20);
    m.heapHeld = double(info.arena + info.hblkhd) / (1 << 20);
    return m;
}

// A developer's machine: long-lived applications with their helpers, and
// short-lived tools that come and go, some under names and paths never seen
// before (test binaries of a build, unpacked app images, scripts).
class Machine : public SamplerSources {
public:
    Machine()
    {
        const QStringList apps{"firefox",    "code",         "slack",          "postgres",    "dockerd",
                               "java",       "chrome",       "thunderbird",    "gnome-shell", "pipewire",
                               "containerd", "spotify",      "signal-desktop", "obsidian",    "zoom",
                               "ollama",     "redis-server", "nginx",          "mysqld",      "keepassxc"};
        // 20 applications with 1–15 processes each: 150 long-lived processes.
        for (int a = 0; a < apps.size(); ++a) {
            const int members = 1 + (a * 7) % 15;
            const QString path = QStringLiteral("/usr/lib/%1/%1").arg(apps[a]);
            qint32 leader = 0;
            for (int m = 0; m < members; ++m) {
                Core::ProcessSample p = process(path, apps[a]);
                p.ppid = m == 0 ? 1 : leader;
                p.bundleRoot = QStringLiteral("/usr/lib/") + apps[a];
                if (m == 0) {
                    leader = p.pid;
                    if (a < 10) // half of them as the desktop lists its applications
                        running_ << Core::AppDescriptor{p.pid, QStringLiteral("org.example.") + apps[a], apps[a],
                                                        p.bundleRoot, a == 0};
                }
                p.footprint = quint64(800 - a * 30 - m) << 20;
                processes_ << p;
            }
        }
        while (processes_.size() < 240)
            processes_ << tool();
    }

    // One pass of the machine's life: a few tools end and as many start, a
    // renamed process now and then, and the CPU moves everywhere.
    void advance(int pass)
    {
        for (int i = 0; i < 3; ++i) {
            const qsizetype victim = 150 + qsizetype(jitter(pass, 10 + i) * double(processes_.size() - 150));
            processes_.removeAt(std::min(victim, processes_.size() - 1));
            processes_ << tool();
        }
        if (pass % 5 == 0) {
            Core::ProcessSample &p = processes_[qsizetype(jitter(pass, 20) * 150)];
            p.name = QStringLiteral("Isolated Web %1").arg(pass);
        }
        cpu_.clear();
        for (const auto &p : std::as_const(processes_))
            cpu_.insert(p.pid, 40 * jitter(pass, p.pid));
        pass_ = pass;
    }

    ProcessReading readProcesses(std::optional<qint32>) override
    {
        ProcessReading reading;
        reading.processes = processes_;
        reading.cpuPercent = cpu_;
        reading.apps = running_;
        return reading;
    }
    Core::MemoryStats readMemory() override { return OverviewPasses::memory(pass_); }
    QSet<qint32> launchdPIDs(qint64) override { return {}; }
    quint32 userID() const override { return quint32(::getuid()); }
    QString homeDirectory() const override { return qEnvironmentVariable("HOME"); }
    qint32 ownPID() const override { return qint32(::getpid()); }

    // Every fourth tool listens; a dev server comes back on the next port.
    ListeningPorts listening() const
    {
        ListeningPorts out;
        for (const auto &p : processes_)
            if (p.pid % 4 == 0 && out.ports.size() < 24)
                out.ports << Core::ListeningPort{quint16(3000 + p.pid % 2000), p.pid, true, false};
        for (const auto &p : std::as_const(out.ports))
            out.health.insert(p.port, p.port % 3 ? Core::PortHealth::healthy(200) : Core::PortHealth::unknown());
        return out;
    }
    Core::VitalsSample vitals() const { return OverviewPasses::vitals(pass_); }

private:
    static double jitter(int pass, int salt) { return OverviewPasses::jitter(pass, salt); }

    Core::ProcessSample process(const QString &path, const QString &name)
    {
        Core::ProcessSample p;
        p.pid = nextPid_++;
        p.ppid = 1;
        p.uid = quint32(::getuid());
        p.name = name;
        p.path = path;
        p.footprint = quint64(20 + p.pid % 200) << 20;
        p.startTime = Core::Date::now();
        p.cwd = qEnvironmentVariable("HOME");
        return p;
    }

    // A short-lived tool; every third one under a name and path of its own.
    Core::ProcessSample tool()
    {
        static const QStringList common{"node", "python3", "cargo", "rustc", "cc1plus", "bash", "git", "make"};
        const int n = nextPid_;
        switch (n % 3) {
        case 0: {
            const QString name = QStringLiteral("test-%1").arg(n, 8, 16, QLatin1Char('0'));
            return process(QStringLiteral("/home/dev/src/proj%1/target/debug/deps/%2").arg(n % 7).arg(name), name);
        }
        case 1: {
            const QString name = common[n % common.size()];
            return process(QStringLiteral("/usr/bin/") + name, name);
        }
        default: {
            // An app image is mounted under a new folder at every launch.
            const QString name = QStringLiteral("Tool%1").arg(n);
            Core::ProcessSample p = process(QStringLiteral("/tmp/.mount_%1/AppRun").arg(name), name);
            p.bundleRoot = QStringLiteral("/tmp/.mount_") + name;
            return p;
        }
        }
    }

    QList<Core::ProcessSample> processes_;
    QList<Core::AppDescriptor> running_;
    QHash<qint32, double> cpu_;
    qint32 nextPid_ = 5000;
    int pass_ = 0;
};

// The made-up machine's ports and vitals, in the place of the localhost and
// vitals features' readings of the real one.
class MachinePorts final : public PassSource {
public:
    explicit MachinePorts(const Machine &machine) : machine_(machine) {}
    QString name() const override { return QStringLiteral("localhost"); }
    QList<PartType> produces() const override { return partTypes<ListeningPorts>(); }
    Cadence cadence() const override { return {3, 1}; }
    void read(PassWork &work) override { work.put(machine_.listening()); }

private:
    const Machine &machine_;
};

class MachineVitals final : public PassSource {
public:
    explicit MachineVitals(const Machine &machine) : machine_(machine) {}
    QString name() const override { return QStringLiteral("vitals"); }
    QList<PartType> produces() const override { return partTypes<Core::VitalsSample>(); }
    void read(PassWork &work) override { work.put(machine_.vitals()); }

private:
    const Machine &machine_;
};

void report(benchmark::State &state, const QString &when, const Memory &m)
{
    std::fprintf(stderr, "%-22s rss %6.1f MiB  heap in use %6.1f MiB  heap held %6.1f MiB\n", qPrintable(when), m.rss,
                 m.heapUsed, m.heapHeld);
    state.counters["rss_MiB_" + when.toStdString()] = m.rss;
    state.counters["heap_MiB_" + when.toStdString()] = m.heapUsed;
}

// A page comes in as a user sees it: its entrance runs to its end.
void waitForEntrance()
{
    QEventLoop entrance;
    QTimer::singleShot(MainWindow::sectionSpringMs + 40, &entrance, &QEventLoop::quit);
    entrance.exec();
}

void simulatedHour(benchmark::State &state)
{
    Theme::limitPictureCache(); // as the application does at start
    for (auto _ : state) {
        // The hour ends now, so the history page shows the whole of it.
        double simulated = Core::Date::now().secondsSince1970 - kMinutes * 60;
        // The icon theme of a desktop session, where one is installed: the
        // programs that come and go are shown with its icons.
        if (QFileInfo::exists(QStringLiteral("/usr/share/icons/Adwaita/index.theme")))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        std::unique_ptr<AppModel> owned(benchApp([&simulated] { return Core::Date{simulated}; }));
        AppModel &model = *owned;
        auto *machine = new Machine;
        Sampler sampler(model.passes(), std::unique_ptr<SamplerSources>(machine));
        model.passes().replaceSource(std::make_unique<MachinePorts>(*machine));
        model.passes().replaceSource(std::make_unique<MachineVitals>(*machine));
        WindowState shell(model);
        MenuBarExtra tray(model, shell);
        MainWindow window(model, shell);
        window.resize(1200, 800);
        window.show();
        QApplication::processEvents();

        int pass = 0;
        auto runPass = [&] {
            machine->advance(++pass);
            simulated += kPassSeconds;
            QCoro::waitFor(sampler.tick(true));
            QApplication::processEvents(); // the shown page drawn again
        };
        for (int i = 0; i < 3; ++i)
            runPass();
        report(state, QStringLiteral("start"), measure());

        QList<Section> sections;
        for (const FeatureUi::Page &page : model.get<FeatureCatalog>().pages())
            sections << page.section;
        const int totalPasses = int(kMinutes * 60 / kPassSeconds);
        const int passesPerMark = int(600 / kPassSeconds);
        int visit = 0;
        int reported = 0; // simulated 10 minutes reported so far
        while (pass < totalPasses) {
            const Section section = sections[visit % sections.size()];
            shell.setSelection(section);
            waitForEntrance();
            for (int i = 0; i < kPassesPerVisit && pass < totalPasses; ++i) {
                runPass();
                if (section != Section::overview || i != 0)
                    continue;
                if (visit == sections.size())
                    report(state, QStringLiteral("everyPage"), measure());
                else if (pass / passesPerMark > reported) {
                    reported = pass / passesPerMark;
                    report(state, QStringLiteral("%1min").arg(reported * 10), measure());
                }
            }
            if (section == sections.last()) {
                // Once a round: the palette, a query typed, then closed.
                shell.setPaletteShown(true);
                QApplication::processEvents();
                if (CommandPaletteView *palette = window.commandPalette()) {
                    for (const char *query : {"n", "no", "nod", "node"}) {
                        palette->searchField()->setText(QString::fromLatin1(query));
                        QApplication::processEvents();
                    }
                }
                shell.setPaletteShown(false);
                QApplication::processEvents();
            }
            ++visit;
        }
        // The last mark falls at the very end: back on the overview for it.
        shell.setSelection(Section::overview);
        waitForEntrance();
        runPass();
        report(state, QStringLiteral("%1min").arg(kMinutes), measure());
    }
}
BENCHMARK(simulatedHour)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    Platform::Allocator::mapLargeBlocksApart();
    Platform::Allocator::shareHeaps(); // as the application starts
    return runPageBenchmarks(argc, argv);
}
