// Pictures of the Docker page for a person to look at, not checks: run by
// hand on a real display server, such as (one command)
//   FERROWICK_SHOTS_DIR=/tmp/shots xvfb-run -a -s '-screen 0 1440x900x24'
//     env QT_QPA_PLATFORM=xcb ./FerrowickTests --gtest_also_run_disabled_tests
//     --gtest_filter='DockerShots.*'
// The main window shows the page over stand-in docker and brew tools that
// replay the recorded output; each picture is the whole screen.

#include "../StoreFixture.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/docker/ui/DockerFeature.h"
#include "Ferrowick/features/docker/ui/DockerView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/BrandBackground.h"
#include "Ferrowick/ui/PageHeader.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/session/UserDefaults.h"
#include "Shots.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

template <typename Condition>
void waitFor(Condition condition)
{
    ASSERT_TRUE(QTest::qWaitFor(condition, 20000));
}

} // namespace

TEST(DockerShots, DISABLED_MainWindow)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::applyPalette(*app, true);
    TempHome home;
    Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
    Platform::UserDefaults::standard().set("onboardingDone", true);
    FakeTools docker(home.path() + "/.docker");
    docker.setSocket(home.path() + "/.docker/desktop/docker.sock");
    docker.engineUp();
    docker.recorded("version", "version");
    docker.recorded("ps", "ps");
    docker.recorded("stats", "stats");
    docker.recorded("logs", "logs");
    docker.reply(kDocker, "logs@b7e8f9a0c1d2",
                 "2025-05-30T09:13:21.402113000Z 1:C 30 May 2025 09:13:21.402 * oO0OoO0OoO0Oo Redis is starting\n"
                 "2025-05-30T09:13:21.403027000Z 1:M 30 May 2025 09:13:21.403 * Ready to accept connections tcp\n");
    FakeTools brew(home.path() + "/.linuxbrew");
    brew.reply(kBrew, "services-info", FakeTools::read(FERROWICK_FIXTURES "/docker/brew/services.json"));

    TestModel owner;
    AppModel &model = *owner;
    WindowState state(model);
    MainWindowController windows(model, state);
    state.setSelection(Section::docker);
    state.setWelcomeShown(false);
    windows.show();
    DockerStore &store = model.get<DockerStore>();
    waitFor([&] { return store.containers().size() == 6 && store.brew().size() == 3; });
    waitFor([&] { return store.containers().first().cpuPercent.has_value(); });
    store.setSelectedID(QStringLiteral("7c4e2d1a0b9f")); // the unhealthy api server
    waitFor([&] { return store.logs().size() == 4; });
    Shots::screen("docker-containers");

    store.setSelectedID(QStringLiteral("b7e8f9a0c1d2")); // the paused cache
    Shots::settle();
    Shots::screen("docker-paused-selected");

    // The engine goes away; Homebrew's services stay.
    docker.engineUp(false);
    docker.recorded("version", "version-down");
    QCoro::waitFor(store.client().invalidate());
    QCoro::waitFor(store.refresh(true));
    Shots::screen("docker-not-running-with-brew");

    // Nor any Homebrew service: the page is the unavailable view.
    brew.reply(kBrew, "services-info", "[]");
    QCoro::waitFor(store.refresh(true));
    Shots::screen("docker-not-running");

    // An engine that refuses this user says so in its own words.
    docker.engineUp();
    docker.recorded("version", "version-denied");
    QCoro::waitFor(store.client().invalidate());
    QCoro::waitFor(store.refresh(true));
    Shots::screen("docker-permission-denied");

    // A failed action's alert.
    docker.engineUp();
    docker.recorded("version", "version");
    docker.recorded("stop", "stop-unknown");
    QCoro::waitFor(store.client().invalidate());
    QCoro::waitFor(store.refresh(true));
    QCoro::waitFor(store.act("stop", store.containers().first()));
    Shots::screen("docker-alert");
    windows.windowWillClose();
    Shots::settle();
}

TEST(DockerShots, DISABLED_NotInstalled)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::applyPalette(*app, true);
    // This machine may have a docker tool of its own; the store here knows
    // only an empty folder.
    FakeTools none;
    none.removeTool(kDocker);
    DockerStore::Environment env;
    env.client = none.clientEnvironment();
    DockerStore store(env);

    // The page as the window shows it: its header and tint from its registration.
    const FeatureUi::Page page = dockerFeatureUi().pages.first();
    QWidget window;
    window.resize(1440, 900);
    auto *background = new BrandBackground(page.tint, &window);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Highlight, page.tint);
    palette.setColor(QPalette::Link, page.tint);
    window.setPalette(palette);
    column->addWidget(new PageHeader({page.title, page.subtitle, page.symbol, page.tint}));
    column->addWidget(new DockerView(store), 1);
    background->lower();
    background->resize(window.size());
    window.show();
    waitFor([&] { return store.available().has_value(); });
    Shots::screen("docker-not-installed");
}
