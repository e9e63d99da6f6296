// Pictures of the Projects page for a person to look at, not checks: run by
// hand on a real display server, such as (one command)
//   FERROWICK_SHOTS_DIR=/tmp/shots xvfb-run -a -s '-screen 0 1440x900x24'
//     env QT_QPA_PLATFORM=xcb ./FerrowickTests --gtest_also_run_disabled_tests
//     --gtest_filter='ProjectsShots.*'
// The main window shows a folder of generated projects, one of them running
// with live output; each picture is the whole screen.

#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/projects/ui/CustomProjectSheet.h"
#include "Ferrowick/features/projects/ui/ProjectCleanup.h"
#include "Ferrowick/features/projects/ui/ProjectDetail.h"
#include "Ferrowick/features/projects/ui/ProjectsView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/session/UserDefaults.h"
#include "Shots.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, as QFile::open() creates a file but no folders. pad adds that
// many filler bytes after the text, so a folder gets a visible size: 3 << 20 is 3 MiB, 200 << 10
// is 200 KiB.
void write(const QString &path, const QByteArray &text, qsizetype pad = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    if (pad)
        f.write(QByteArray(pad, 'x'));
}

// A folder of projects as a developer's code folder might hold them.
void makeProjects(const QString &code)
{
    write(code + "/shop-web/package.json",
          R"({"name":"shop-web","scripts":{"dev":"vite --port 5173","build":"vite build"}})");
    write(code + "/shop-web/node_modules/vite/index.js", "", 3 << 20);
    write(code + "/shop-web/node_modules/react/index.js", "", 1 << 20);
    write(code + "/shop-web/dist/index.html", "", 200 << 10);
    // The folder is called api but the package orders-api. The test later looks this project up as
    // "orders-api", so the two strings must change together.
    write(code + "/api/package.json", R"({"name":"orders-api","scripts":{"start":"PORT=4000 node server.js"}})");
    write(code + "/api/node_modules/express/index.js", "", 800 << 10);
    write(code + "/blog/package.json", R"({"name":"blog","scripts":{"dev":"next dev"}})");
    write(code + "/tools/run.sh", "#!/bin/sh\npython3 -m http.server 8000\n");
    write(code + "/tools/.venv/lib/site.py", "", 2 << 20);
}

} // namespace

TEST(ProjectsShots, DISABLED_MainWindow)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::applyPalette(*app, true);
    // Declared first and so destroyed last, after the model and windows that work inside this
    // home. The settings path is taken from it, and onboardingDone is set before the model is
    // built.
    TempHome home;
    Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
    Platform::UserDefaults::standard().set("onboardingDone", true);
    const QString code = home.path() + "/code";
    makeProjects(code);

    TestModel owner;
    AppModel &model = *owner;
    WindowState state(model);
    MainWindowController windows(model, state);
    ProjectsStore &store = model.get<ProjectsStore>();
    // Three opening lines, then one more every tenth of a second without end, so the process runs
    // until it is stopped. Waiting for more than 30 lines therefore takes about three seconds: 3 +
    // 28 lines at 0.1 s each.
    const QString ticker = QStringLiteral("echo '> shop-web@1.0.0 dev'; echo '  VITE v5.2.0  ready in 312 ms'; echo '  "
                                          "-> Local:   http://localhost:5173/'; "
                                          "i=0; while :; do i=$((i+1)); echo \"10:42:$((i % 60)) [vite] page reload "
                                          "src/App.tsx (x$i)\"; sleep 0.1; done");
    const Core::Project live(std::nullopt, QStringLiteral("storefront (live)"), Core::Project::Kind::custom,
                             code + "/shop-web", ticker, 5173, std::nullopt, QStringLiteral("Manual"));
    store.setCustom({live});
    store.setRoots({code});
    store.scan();
    // The limit is three although makeProjects() writes four folders, so the pictures do not
    // depend on all four being recognised.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.scanning() && store.scanned().size() >= 3; }, 20000));
    state.setSelection(Section::projects);
    state.setWelcomeShown(false);
    windows.show();
    store.start(live);
    store.setSelectedID(live.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.log(live.id)->size() > 30; }, 20000));
    QTest::qWait(1500);
    Shots::screen("projects-running-log", 800);

    QWidget *window = windows.hostWindow();
    ASSERT_NE(window, nullptr);
    auto *view = window->findChild<ProjectsView *>();
    ASSERT_NE(view, nullptr);
    ProjectCleanup *cleanup = view->detail()->cleanup();
    cleanup->setExpanded(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cleanup->loading(); }, 20000));
    // first() needs a non-empty list; the generated node_modules under this project's folder
    // provides it. The project is still running, which is what the picture of the locked state
    // needs.
    cleanup->setSelected({cleanup->items().first().artifact.path});
    Shots::screen("projects-cleanup-locked", 800);

    store.stop(live);
    // stop() returns before the process has ended, so the unlocked picture has to wait until the
    // id leaves running().
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.running().contains(live.id); }, 20000));
    // Found by name, because the id of a scanned project is made during the scan and is not known
    // here.
    for (const Core::Project &p : store.allProjects())
        if (p.name == "orders-api")
            store.setSelectedID(p.id);
    view->detail()->cleanup()->setExpanded(true);
    // selectAll() can take only what is listed at that moment, so the newly selected project's
    // folders get half a second to be measured.
    QTest::qWait(500);
    view->detail()->cleanup()->selectAll();
    Shots::screen("projects-cleanup", 800);

    // show() returns at once. A sheet run in its own event loop would hold addCustomServer() until
    // it closed, and the fields below could not be filled in.
    view->presentSheet = [](QWidget *sheet) { sheet->show(); };
    view->addCustomServer();
    auto *sheet = view->findChild<CustomProjectSheet *>();
    ASSERT_NE(sheet, nullptr);
    sheet->nameField()->setText("Docs preview");
    sheet->folderField()->setText(code + "/blog");
    sheet->commandField()->setText("npx astro dev --port 4321");
    Shots::screen("projects-custom-sheet", 800);
    sheet->reject();

    // Both lists must be empty for the no-folders page: custom projects alone would keep the
    // project list on view.
    store.setCustom({});
    store.setRoots({});
    store.scan();
    QTest::qWait(300);
    Shots::screen("projects-no-folders", 800);
    // Closes the window while the controller, state and model still exist; the wait then lets the
    // event loop handle what closing has posted.
    windows.windowWillClose();
    QTest::qWait(300);
}
