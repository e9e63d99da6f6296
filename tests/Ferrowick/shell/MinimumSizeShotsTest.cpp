// Pictures of the pages at the window's smallest size, light and dark, for a
// person to look at, not checks: run by hand, such as (one command)
//   FERROWICK_SHOTS_DIR=/tmp/shots QT_QPA_PLATFORM=offscreen dbus-run-session --
//     ./FerrowickTests --gtest_also_run_disabled_tests --gtest_filter='MinimumSizeShots.*'
// Each picture is the main window's view, grabbed.

#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/features/clean/ui/CleanFeature.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/memory/ui/AppGroupCard.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/ui/Theme.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "Shots.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The 64 bit type matters: 2 GiB is already too large for an int.
constexpr quint64 GiB = 1ull << 30;

// Publishes one made-up pass with five applications of one process each and three listening ports:
// one healthy, one without an answer and one known as a service. Views built afterwards find it in
// the feed.
void showBusyMachine(PassFeed &feed)
{
    Machine s;
    s.memory = ModelBuilders::memory(21 * GiB, 32 * GiB);
    const QList<std::pair<QString, double>> apps{
        {"Firefox", 23.4}, {"Visual Studio Code", 8.2}, {"node", 41.0}, {"Slack", 2.5}, {"Terminal", 1.2}};
    qint32 pid = 4100;
    for (const auto &[name, cpu] : apps) {
        // Memory follows the CPU figure so that the groups differ in size: node gets 4.1 + 0.33,
        // about 4.4 GiB, and Terminal 0.12 + 0.33, about 0.45 GiB.
        Core::AppGroup g = ModelBuilders::group(name, quint64(cpu * 0.1 * GiB) + GiB / 3, pid);
        g.cpuPercent = cpu;
        g.startTime = Core::Date::now().addingTimeInterval(-3600);
        s.groups << g;
        Core::ProcessSample p;
        p.pid = pid;
        p.name = name;
        p.path = "/usr/bin/" + name;
        p.arguments = {p.path};
        p.cwd = "/home/sam/code/storefront";
        p.startTime = g.startTime;
        s.processes << p;
        ++pid;
    }
    // Ports name their owner by pid, and pids count up from 4100 in the order of the list: 4102 is
    // node, 4100 Firefox and 4103 Slack. Inserting or moving an application gives the ports other
    // owners and breaks the selection of "4102:3000" below.
    setLatest(feed, s, {{3000, 4102, true, false}, {5173, 4100, true, false}, {5432, 4103, true, false}},
              {{3000, Core::PortHealth::healthy(200)},
               {5173, Core::PortHealth::unhealthy(QStringLiteral("No answer"))},
               {5432, Core::PortHealth::service(QStringLiteral("Postgres"))}});
}

class MinimumSizeShots : public SharedModelTest {
protected:
    // Takes a light and a dark picture of a section, each from a view built after the palette and
    // the section are set. The prepare hook runs once the window has its final size and before the
    // grab, for states such as hovering that need widgets already in place.
    void shoot(Section section, const QString &name, const std::function<void(QWidget &)> &prepare = {})
    {
        for (const bool dark : {false, true}) {
            Theme::applyPalette(*qobject_cast<QApplication *>(QCoreApplication::instance()), dark);
            sharedWindowState().setSelection(section);
            QWidget host;
            auto *layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
            // The view is a child of the host, which lies on the stack, so both are gone before
            // the next round builds its own.
            auto *view = new MainWindow(model(), sharedWindowState(), &host);
            layout->addWidget(view);
            host.show();
            Shots::settle(300);
            // Showing the window can also make it grow to the screen, and a maximized window would
            // not take the small size. So the growth is awaited first, then undone, and only then
            // is the window resized.
            host.setWindowState(Qt::WindowNoState);
            host.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
            Shots::settle(300);
            if (prepare)
                prepare(host);
            Shots::widget(host, name + (dark ? "-dark" : "-light"), 400);
        }
    }
};

} // namespace

// The DISABLED_ prefix keeps this out of a normal run. The steps share one model, so each picture
// shows what the steps before it have left there.
TEST_F(MinimumSizeShots, DISABLED_Pages)
{
    Platform::UserDefaults::standard().set("onboardingDone", true);
    showBusyMachine(model().passes());

    shoot(Section::vitals, "vitals");
    // The hook sends an enter event to the first card, which shows its hovered look without moving
    // the pointer. With no cards the picture is taken as it is.
    shoot(Section::memory, "memory", [](QWidget &host) {
        const auto cards = host.findChildren<AppGroupCard *>();
        if (!cards.isEmpty()) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(cards.first(), &enter);
        }
    });
    // The id is the pid and the port joined by a colon, here node's server on port 3000 from the
    // pass above.
    model().get<LocalhostStore>().setSelectedID(QStringLiteral("4102:3000"));
    shoot(Section::localhost, "localhost");

    const QString code = QDir::tempPath() + "/looks-shots-code";
    // A folder on the disk, since the storage page loads it further down. mkpath makes the parents
    // too and succeeds when the folder is already there.
    QDir().mkpath(code + "/shop-web");
    const Core::Project web(std::nullopt, QStringLiteral("storefront"), Core::Project::Kind::custom, code + "/shop-web",
                            QStringLiteral("npm run dev"), 5173, std::nullopt, QStringLiteral("Manual"));
    // Shares the folder with the first project but not the port: 5173 is among the listening ports
    // of the pass above, 4000 is not.
    const Core::Project api(std::nullopt, QStringLiteral("orders-api"), Core::Project::Kind::custom, code + "/shop-web",
                            QStringLiteral("node server.js"), 4000, std::nullopt, QStringLiteral("Manual"));
    model().get<ProjectsStore>().setCustom({web, api});
    model().get<ProjectsStore>().setSelectedID(web.id);
    shoot(Section::projects, "projects");
    // The store belongs to the shared model, so the made-up projects are taken out again.
    model().get<ProjectsStore>().setCustom({});

    shoot(Section::clean, "clean-caches");
    cleanStoresOf(model()).section.setMode(CleanSection::Mode::large);
    shoot(Section::clean, "clean-large");
    QDir().mkpath(code + "/shop-web/node_modules");
    QFile f(code + "/shop-web/node_modules/a.bin");
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(1 << 20, 'x'));
    // Closing writes out what is still buffered, so the whole 1 MiB is on the disk before the
    // folder is loaded.
    f.close();
    cleanStoresOf(model()).section.setMode(CleanSection::Mode::storage);
    // Loading goes on while the event loop runs, so each load is awaited before the next begins.
    // The parent comes first and then the project folder, which is the one in the picture.
    cleanStoresOf(model()).storage.load(code);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cleanStoresOf(model()).storage.loading(); }, 10000));
    cleanStoresOf(model()).storage.load(code + "/shop-web");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cleanStoresOf(model()).storage.loading(); }, 10000));
    shoot(Section::clean, "clean-storage");
    cleanStoresOf(model()).section.setMode(CleanSection::Mode::caches);
    QDir(code).removeRecursively();
}
