// Pictures of the localhost page for a person to look at, not checks: run by
// hand on a real display server, such as (one command)
//   FERROWICK_SHOTS_DIR=/tmp/shots xvfb-run -a -s '-screen 0 1440x900x24'
//     env QT_QPA_PLATFORM=xcb ./FerrowickTests --gtest_also_run_disabled_tests
//     --gtest_filter='LocalhostShots.*'
// The main window shows a hand-made snapshot with a few servers: one that
// answers, one that is silent, a container's, a database, and a shared one
// with its QR code. Each picture is the whole screen.

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"
#include "PassBuilders.h"
#include "Platform/session/UserDefaults.h"
#include "Shots.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

Core::ProcessSample process(qint32 pid, const QString &path, const QString &cwd, quint64 mib, double age,
                            QStringList arguments = {})
{
    Core::ProcessSample p;
    p.pid = pid;
    p.path = path;
    p.name = path.section(u'/', -1);
    p.arguments = arguments.isEmpty() ? QStringList{path} : arguments;
    p.cwd = cwd;
    p.footprint = mib * 1024 * 1024;
    p.startTime = Core::Date::now().addingTimeInterval(-age);
    p.environment = {{QStringLiteral("TERM_PROGRAM"), QStringLiteral("vscode")}};
    return p;
}

} // namespace

TEST(LocalhostShots, DISABLED_MainWindow)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::applyPalette(*app, true);
    TempHome home;
    Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
    Platform::UserDefaults::standard().set("onboardingDone", true);

    TestModel owner;
    AppModel &model = *owner;
    WindowState state(model);
    MainWindowController windows(model, state);
    LocalhostStore &store = model.get<LocalhostStore>();
    // The relay listens on a second loopback address; the page shows a
    // documentation address as the LAN's.
    store.setNetwork(std::make_unique<LANRelay>([] {
                         return std::optional(Core::LanAddress::Choice{QStringLiteral("127.0.0.2"), 8});
                     }),
                     [] { return std::optional(QStringLiteral("192.168.1.23")); });
    store.setSharePrompt([](quint16, const QString &) { return true; });

    const QString home_ = QStringLiteral("/home/sam/code/");
    const QList<Core::ProcessSample> processes{
        process(4101, "/usr/bin/node", home_ + "storefront", 182, 3 * 3600 + 420, {"node", "server.js"}),
        process(4230, "/usr/bin/node", home_ + "admin-ui", 96, 740, {"node", "vite"}),
        process(4388, "/usr/bin/python3", home_ + "api", 64, 95, {"python3", "manage.py", "runserver"}),
        process(2210, "/usr/bin/docker-proxy", "/", 4, 2 * 86400, {"docker-proxy", "-host-port", "8080"}),
        process(1990, "/usr/lib/postgresql/15/bin/postgres", "/var/lib/postgresql", 41, 5 * 86400),
    };
    const QList<Core::ListeningPort> ports{
        {3000, 4101, true, false},  {5173, 4230, true, false}, {8000, 4388, false, false},
        {8080, 2210, false, false}, {5432, 1990, true, false},
    };
    const QHash<quint16, Core::PortHealth> health{
        {3000, Core::PortHealth::healthy(200)},
        {5173, Core::PortHealth::unhealthy(QStringLiteral("No answer"))},
        {8000, Core::PortHealth::healthy(302)},
        {8080, Core::PortHealth::healthy(200)},
        {5432, Core::PortHealth::service(QStringLiteral("Postgres"))},
    };
    setLatestListeners(model.passes(), processes, ports, health);
    state.setSelection(Section::localhost);
    state.setWelcomeShown(false);
    windows.show();

    store.setSelectedID(QStringLiteral("4230:5173"));
    Shots::screen("localhost-silent-selected");

    PortRow shared;
    for (const PortRow &r : store.currentRows())
        if (r.port.port == 3000)
            shared = r;
    QCoro::waitFor(store.toggleShare(3000, shared));
    store.setSelectedID(QStringLiteral("4101:3000"));
    Shots::screen("localhost-shared-qr");

    store.setSelectedID(QStringLiteral("4388:8000"));
    Shots::screen("localhost-all-interfaces");

    store.setShareError(QStringLiteral("Postgres isn't shared: it usually trusts local connections without a "
                                       "password, so anyone on the network would get full access."));
    Shots::screen("localhost-alert");
    store.setShareError(std::nullopt);
    QCoro::waitFor(store.toggleShare(3000, shared));
    windows.windowWillClose();
}
