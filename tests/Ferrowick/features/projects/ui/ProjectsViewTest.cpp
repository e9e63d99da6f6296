/*
 * Drives the Projects page, its clean-up panel and its custom-project sheet against a store shared
 * between tests, and checks what the widgets then show. The fixture empties that store before and
 * after each test and stops projects still running, so that one test's state does not colour the
 * next. Tests put projects into the store, let the event loop run, then read back lists, buttons
 * and texts. Scans, measuring and child processes finish later and are awaited with a time limit.
 * Where a test must decide an outcome, it puts a lambda in place of the detection, the measuring,
 * the folder chooser or the desktop opener.
 */
#include "Ferrowick/features/projects/ui/ProjectsView.h"
#include "Ferrowick/features/projects/ui/ProjectsFeature.h"

#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/projects/ui/CustomProjectSheet.h"
#include "Ferrowick/features/projects/ui/ProjectCleanup.h"
#include "Ferrowick/features/projects/ui/ProjectDetail.h"
#include "Ferrowick/features/projects/ui/ProjectRow.h"
#include "Ferrowick/features/projects/ui/ProjectsFeature.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/LogView.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/Theme.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using Core::Project;

namespace {

// Passes no id, so the project makes its own from its contents; the sheet test below expects the
// form "custom|/home/u/shop|npm run dev". Give projects in one test different folders or commands
// to keep them apart.
Project custom(const QString &name, const QString &cwd, const QString &command, std::optional<quint16> port = {})
{
    return Project(std::nullopt, name, Project::Kind::custom, cwd, command, port, std::nullopt, "Manual");
}

// Separators become "---", so one comparison covers the entries, their order and their grouping.
QStringList actionTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Has no fields: store() asks the shared model on each call, so the fixture, the test and any page
// it makes act on the same ProjectsStore.
class ProjectsViewTest : public SharedModelTest {
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        // Finds no projects and no dates, so a scan does not depend on the disk and a root such as
        // /work/code need not exist. Set for each test, which also replaces a detection the
        // previous test put in.
        store().setDetection({[](const QString &) { return QList<Project>{}; },
                              [](const QString &) { return std::optional<Core::Date>{}; }});
        clear();
    }
    void TearDown() override
    {
        // Must come before clear(): once the custom list is emptied, allProjects() no longer names
        // the projects that have to be stopped.
        for (const Project &p : store().allProjects())
            if (store().running().contains(p.id)) {
                store().stop(p);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !store().running().contains(p.id); }, 10000));
            }
        clear();
        SharedModelTest::TearDown();
    }
    // Ends by waiting for any scan, so that results of an earlier one cannot arrive in the middle
    // of the next test.
    void clear()
    {
        store().setRoots({});
        store().setCustom({});
        store().setStaleOnly(false);
        store().setSelectedID(std::nullopt);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store().scanning(); }));
    }
    ProjectsStore &store() { return model().get<ProjectsStore>(); }
    // Sized but not shown. Tests that need focus, painting or scroll ranges call show()
    // themselves; the others manage with isHidden() and isVisibleTo().
    std::unique_ptr<ProjectsView> page()
    {
        auto v = std::make_unique<ProjectsView>(model().get<ProjectsStore>());
        v->resize(1100, 700);
        return v;
    }
    // The page follows the store's signals at once; only what it posts to
    // itself (the clean-up list's drawing) waits for the event loop.
    void settle() { QCoreApplication::processEvents(); }
};

} // namespace

// One page is taken through its states in turn, each step building on the store as the last one
// left it: no folders, scanning, stale filter, nothing found, then a list.
TEST_F(ProjectsViewTest, EmptyStatesFollowFoldersScanAndStaleFilter)
{
    auto view = page();
    settle();
    EXPECT_EQ(view->noFoldersState()->title(), "No project folders yet");
    // isVisibleTo() tells whether the widget would be seen if the page were shown; isVisible()
    // would be false for everything on this unshown page.
    EXPECT_TRUE(view->noFoldersState()->isVisibleTo(view.get()));
    EXPECT_EQ(view->foldersMenu()->text(), "Folders (0)");
    EXPECT_EQ(actionTexts(view->foldersMenu()->menu()), (QStringList{"---", "Add Folder\u2026"}));
    EXPECT_EQ(view->selectState()->title(), "Select a project");

    // A folder whose first scan is still running.
    QSemaphore gate;
    // The semaphore starts at 0, so the detection blocks in acquire() and the scan stays
    // unfinished while the page is checked. This works because the scan runs off the test's
    // thread; on it, the test would hang.
    store().setDetection({[&gate](const QString &) {
                              gate.acquire();
                              return QList<Project>{};
                          },
                          [](const QString &) { return std::optional<Core::Date>{}; }});
    store().setRoots({"/work/code"});
    store().scan();
    settle();
    ASSERT_TRUE(view->listState());
    EXPECT_EQ(view->listState()->title(), "Scanning\u2026");
    EXPECT_TRUE(view->listState()->description().isEmpty());
    EXPECT_FALSE(view->rescanButton()->isEnabled());
    EXPECT_FALSE(view->scanIndicator()->isHidden());
    EXPECT_EQ(view->foldersMenu()->text(), "Folders (1)");
    EXPECT_EQ(actionTexts(view->foldersMenu()->menu()), (QStringList{"Remove /work/code", "---", "Add Folder\u2026"}));

    store().setStaleOnly(true); // the stale filter wins over scanning
    settle();
    EXPECT_EQ(view->listState()->title(), "No stale projects");
    store().setStaleOnly(false);
    // Gives one permit, enough for one call of the detection. A second call, say for another root,
    // would block until another release().
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().scanning(); }));
    settle();
    EXPECT_EQ(view->listState()->title(), "No projects found");
    EXPECT_TRUE(view->rescanButton()->isEnabled());

    // Custom projects without folders show the list, not the no-folders state.
    store().setRoots({});
    store().setCustom({custom("api", "/srv/api", "npm start"), custom("web", "/srv/web", "npm run dev")});
    settle();
    EXPECT_FALSE(view->noFoldersState()->isVisibleTo(view.get()));
    EXPECT_EQ(view->listState(), nullptr);
    EXPECT_EQ(view->groups(), QStringList{"Manual"});
}

TEST_F(ProjectsViewTest, GroupsSortByCodePointAndTheMenuOffersWhatApplies)
{
    auto view = page();
    Project web = custom("w", "/x/w", "a");
    web.group = "Web";
    Project api = custom("a", "/x/a", "b");
    api.group = "api";
    Project plain = custom("m", "/x/m", "c");
    store().setCustom({web, api, plain});
    // Code points put capitals before small letters: M is 77, W is 87 and a is 97, so "Web"
    // precedes "api". A sort that ignored case would put "api" first.
    EXPECT_EQ(view->groups(), (QStringList{"Manual", "Web", "api"}));

    // The caller owns the menu. The pointer is declared after view, so the menu goes first; a page
    // destroyed earlier would delete its child menus itself, and the pointer would then free one
    // again.
    std::unique_ptr<QMenu> menu(view->contextMenu(plain, view.get()));
    EXPECT_EQ(actionTexts(menu.get()), (QStringList{"Start", "Show in File Manager", "Remove"}));
    // A copy the store does not hold, as the menu is built from the project passed in. The port
    // brings the Open entry, even for a project that is not running, and the npm kind loses
    // Remove.
    Project withPort = plain;
    withPort.port = 3000;
    withPort.kind = Project::Kind::npm;
    menu.reset(view->contextMenu(withPort, view.get()));
    EXPECT_EQ(actionTexts(menu.get()), (QStringList{"Start", "Open http://localhost:3000", "Show in File Manager"}));
    menu.reset(view->contextMenu(plain, view.get()));
    // Relies on Remove being last, as the first comparison above has checked. Of three projects,
    // web and api stay.
    menu->actions().last()->trigger(); // Remove
    EXPECT_EQ(store().custom().size(), 2);
}

// A group spelt composed in one project and decomposed in another is one
// section holding both.
TEST_F(ProjectsViewTest, GroupsEqualAfterNormalisationShareOneSection)
{
    auto view = page();
    Project first = custom("a", "/x/a", "a");
    first.group = QStringLiteral("Caf\u00e9");
    Project second = custom("b", "/x/b", "b");
    // Here é is two code points, e and U+0301, while the first project has the single U+00E9.
    // QString's == calls them different, so sections compared without normalising would split.
    second.group = QStringLiteral("Cafe\u0301");
    Project other = custom("c", "/x/c", "c");
    // The same word without the accent must keep a section of its own, so stripping accents would
    // be wrong too.
    other.group = QStringLiteral("Cafe");
    // Added in an order that matches neither the sections nor the rows expected, so the result has
    // to come from sorting.
    store().setCustom({second, other, first});
    settle();
    const QStringList groups = view->groups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0], "Cafe");
    // Normalised before comparing, as either project's spelling may serve as the heading.
    EXPECT_EQ(groups[1].normalized(QString::NormalizationForm_C), QStringLiteral("Caf\u00e9"));
    // Heading, row, heading, row, row.
    QStringList ids;
    // The role after Qt::UserRole holds a row's project id. A heading has none there and gives an
    // empty string, which marks where each section begins.
    for (int i = 0; i < view->list()->count(); ++i)
        ids << view->list()->item(i)->data(Qt::UserRole + 1).toString();
    EXPECT_EQ(ids, (QStringList{"", other.id, "", first.id, second.id}));
}

TEST_F(ProjectsViewTest, RowTexts)
{
    struct Row {
        const char *name;
        bool running;
        std::optional<quint16> port;
        std::optional<Core::ListeningPort> clash;
        std::optional<int> idle;
        QString portText, idleText;
    };
    const Project p = custom("web", "/srv/web", "npm run dev -- --host 0.0.0.0 --port 3000 --a-very-long-tail", 3000);
    TestTable::forEach<Row>(
        {
            {"clash wins over the port", false, 3000, Core::ListeningPort{3000, 99}, std::nullopt, "Port 3000 in use",
             ""},
            {"own port", true, 5173, std::nullopt, std::nullopt, ":5173", ""},
            {"no port at all", false, std::nullopt, std::nullopt, std::nullopt, "", ""},
            {"idle written in full", false, std::nullopt, std::nullopt, 1200, "", "idle 1200 d"},
        },
        [&](const Row &r) {
            // The port shown is the one passed in, not the project's own: p has 3000, yet the row
            // given no port expects an empty text.
            ProjectRow row(p, r.running, r.port, r.clash, r.idle);
            EXPECT_EQ(row.portText(), r.portText);
            // 1200 days stay "1200", with no thousands separator and no change to years.
            EXPECT_EQ(row.idleText(), r.idleText);
            // The label must be absent, not merely hidden, when there is nothing to show.
            EXPECT_EQ(row.findChild<QWidget *>("idle") != nullptr, r.idle.has_value());
            EXPECT_EQ(row.findChild<QWidget *>("clash") != nullptr, r.clash.has_value());
        });
}

TEST_F(ProjectsViewTest, DetailButtonsAndLogPlaceholders)
{
    auto view = page();
    QTemporaryDir dir;
    // exec makes sleep take over the shell's own process, so stopping the project ends sleep
    // itself and leaves no child behind. The folder has to exist, because the process is started
    // in it.
    const Project p = custom("srv", dir.path(), "echo hello; exec sleep 60", 3000);
    store().setCustom({p});
    store().setSelectedID(p.id);
    view->show();
    settle();
    ProjectDetail *detail = view->detail();
    ASSERT_EQ(view->selectedProject()->id, p.id);
    EXPECT_TRUE(detail->openButton()->isHidden()); // not running, even with a port
    EXPECT_EQ(detail->toggleButton()->text(), "Start");
    EXPECT_EQ(detail->logView()->placeholder(), ProjectDetail::idlePlaceholder);

    detail->toggleButton()->click();
    settle();
    EXPECT_EQ(detail->toggleButton()->text(), "Stop");
    EXPECT_FALSE(detail->openButton()->isHidden());
    EXPECT_EQ(detail->logView()->placeholder(), ProjectDetail::runningPlaceholder);
    EXPECT_TRUE(detail->cleanup()->moveButton()->isEnabled() == false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->logView()->lines() == QStringList{"hello"}; }));

    // The stale filter hides the selection without clearing it.
    store().setStaleOnly(true);
    settle();
    EXPECT_FALSE(view->selectedProject());
    store().setStaleOnly(false);
    settle();
    // setSelectedID() is not called again, so the selection can only come back if the store has
    // kept the id while the filter was on.
    EXPECT_EQ(view->selectedProject()->id, p.id);

    detail->toggleButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().running().contains(p.id); }, 10000));
    settle();
    EXPECT_EQ(detail->toggleButton()->text(), "Start");
    // 15 is SIGTERM, the signal that ended the process; the exit line follows the output in the
    // same log.
    EXPECT_EQ(detail->logView()->lines(), (QStringList{"hello", ProjectsStore::exitLine(15)}));
}

// A project's log opens where it begins; it follows the newest line only as
// lines arrive.
TEST_F(ProjectsViewTest, LogOpensAtItsStartAndFollowsNewLines)
{
    auto view = page();
    QTemporaryDir dir;
    const Project chatty = custom("chatty", dir.path(), "seq 1 300; exec sleep 60");
    // Selected first, so that the page shows another log while chatty's 300 lines arrive. They are
    // then loaded in one go on selection, which must not count as new lines.
    const Project quiet = custom("quiet", dir.path(), "true");
    store().setCustom({chatty, quiet});
    store().setSelectedID(quiet.id);
    view->show();
    settle();
    store().start(chatty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().log(chatty.id)->size() == 300; }));

    store().setSelectedID(chatty.id);
    settle();
    LogView *log = view->detail()->logView();
    ASSERT_EQ(log->lines().size(), 300);
    QScrollBar *bar = log->verticalScrollBar();
    // Without this the test could pass on nothing: in a view tall enough for all lines, value and
    // maximum are both 0.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);

    // Stopping adds a single line, the 301st, and that alone must carry the view from the top to
    // the bottom.
    store().stop(chatty); // the exit line arrives
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->lines().size() == 301; }, 10000));
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ProjectsViewTest, SheetReadsThePortOrGuessesIt)
{
    struct Row {
        QString typed;
        std::optional<quint16> port;
    };
    // "npx vite" guesses 5173; a readable typed port wins.
    TestTable::forEach<Row>({{"3000", 3000},
                             {"+3000", 3000},
                             {"03000", 3000},
                             {"0", 0},
                             {"-0", 0},
                             {"", 5173},
                             {"3000 ", 5173},
                             {"3k", 5173},
                             {"-1", 5173},
                             {"70000", 5173}},
                            [&](const Row &r) {
                                CustomProjectSheet sheet(store(), "/home/u");
                                sheet.commandField()->setText("npx vite");
                                sheet.portField()->setText(r.typed);
                                EXPECT_EQ(sheet.project().port, r.port) << r.typed.toStdString();
                            });
}

TEST_F(ProjectsViewTest, SheetAddsOnceAndNamesByCommand)
{
    CustomProjectSheet sheet(store(), "/home/u");
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    // A single space is enough to enable Add, so the button looks for an empty command and does
    // not trim it.
    sheet.commandField()->setText(" ");
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    sheet.commandField()->setText("npm run dev");
    // The ~ stands for the home given to the constructor, not the real one, hence /home/u/shop
    // below.
    sheet.folderField()->setText("~/shop");
    sheet.setFolderChooser([] { return std::optional<QString>(); });
    sheet.chooseFolder(); // cancelled: unchanged
    EXPECT_EQ(sheet.folderField()->text(), "~/shop");
    sheet.add();
    ASSERT_EQ(store().custom().size(), 1);
    const Project added = store().custom()[0];
    // No name was typed, so the command serves as one. It also suggests no port, so the port stays
    // unset.
    EXPECT_EQ(added.name, "npm run dev");
    EXPECT_EQ(added.cwd, "/home/u/shop");
    EXPECT_EQ(added.group, "Manual");
    EXPECT_EQ(added.id, "custom|/home/u/shop|npm run dev");
    EXPECT_EQ(added.port, std::nullopt);

    // The same folder, now written in full, and the same command give the same id. The second add
    // therefore changes nothing, and the first name stays although another was typed.
    CustomProjectSheet again(store(), "/home/u");
    again.nameField()->setText("Other name");
    again.commandField()->setText("npm run dev");
    again.folderField()->setText("/home/u/shop");
    again.add();
    ASSERT_EQ(store().custom().size(), 1);
    EXPECT_EQ(store().custom()[0].name, "npm run dev");
    // A different folder makes a different id, so the same sheet now adds a second project.
    again.folderField()->setText("/home/u/other");
    again.add();
    EXPECT_EQ(store().custom().size(), 2);
}

TEST_F(ProjectsViewTest, CleanupMovesOnlyRealFoldersToTheTrash)
{
    // The shared model's temporary home holds the project and the Trash.
    const QString root = QDir::homePath() + "/cleanup-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    QDir().mkpath(root + "/app/node_modules/pkg");
    // Left empty on purpose: a build folder with nothing in it frees no space and must not be
    // listed.
    QDir().mkpath(root + "/app/dist");
    QDir().mkpath(root + "/outside/node_modules");
    QDir().mkpath(root + "/app/web");
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(root + "/app/package.json").open(QIODevice::WriteOnly);
    QFile(root + "/app/web/package.json").open(QIODevice::WriteOnly);
    for (const QString &f : {root + "/app/node_modules/pkg/index.js", root + "/outside/node_modules/big.bin"}) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64 * 1024, 'x'));
    }
    // The first argument is the target, the second the link. It gives app/web a node_modules that
    // leads out of the project; listing it would offer a folder that belongs elsewhere.
    QFile::link(root + "/outside/node_modules", root + "/app/web/node_modules");

    ProjectCleanup cleanup;
    cleanup.setExpanded(true);
    // Set up before setCwd(), so the end of the measuring cannot be missed. The same spy later
    // waits for the move, which also ends in settled.
    QSignalSpy settled(&cleanup, &ProjectCleanup::settled);
    cleanup.setCwd(root + "/app");
    EXPECT_TRUE(cleanup.loading());
    ASSERT_TRUE(settled.wait(10000));
    ASSERT_EQ(cleanup.items().size(), 1); // the empty dist and the link are not listed
    EXPECT_EQ(cleanup.items()[0].artifact.relative, "node_modules");
    EXPECT_FALSE(cleanup.moveButton()->isEnabled());
    EXPECT_EQ(cleanup.moveButton()->text(), ProjectCleanup::moveTitle(0, 0));

    cleanup.selectAll();
    // Locking keeps the selection: after unlocking, the button is enabled again without another
    // selectAll().
    cleanup.setLocked(true);
    EXPECT_FALSE(cleanup.moveButton()->isEnabled());
    EXPECT_FALSE(cleanup.findChild<QWidget *>("lockNote")->isHidden());
    cleanup.setLocked(false);
    ASSERT_TRUE(cleanup.moveButton()->isEnabled());
    // Read before the click, because the move empties items() and the result line needs the size.
    const quint64 size = cleanup.items()[0].size;
    EXPECT_EQ(cleanup.moveButton()->text(), ProjectCleanup::moveTitle(1, size));
    cleanup.moveButton()->click();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_EQ(cleanup.message(), ProjectCleanup::resultLine(1, size, {}));
    EXPECT_TRUE(cleanup.message().startsWith("Moved 1 folder ("));
    EXPECT_TRUE(cleanup.items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + "/app/node_modules"));
    // The project lies under the same temporary home as this Trash, so the move can be checked
    // without touching the user's own.
    EXPECT_TRUE(QFileInfo::exists(QDir::homePath() + "/.local/share/Trash/files/node_modules"));
    EXPECT_TRUE(QFileInfo::exists(root + "/outside/node_modules/big.bin"));
    // Only the first two of three failures are spelt out; the count still says 3.
    EXPECT_EQ(ProjectCleanup::resultLine(2, 0, {"a: x", "b: y", "c: z"}), "Moved 2; couldn't move 3: a: x; b: y");
}

// A folder chosen while another is still being measured takes over: the
// earlier measuring is asked to stop, and what it finds is never shown.
TEST_F(ProjectsViewTest, CleanupShowsOnlyTheLatestFoldersMeasuring)
{
    QSemaphore firstMayEnd;
    // Atomic because the measuring thread writes it and the test's thread reads it.
    std::atomic<bool> firstAskedToStop{false};
    const auto item = [](const QString &path, const QString &relative, quint64 size) {
        return ProjectCleanup::Item{{path, relative}, size, std::nullopt};
    };
    ProjectCleanup cleanup([&](const QString &cwd, std::stop_token stop) {
        // Any folder but /a answers at once, so /b can settle while /a is still held at the
        // semaphore.
        if (cwd != "/a")
            return QList{item("/b/dist", "dist", 20)};
        firstMayEnd.acquire();
        // Read after the wait, when setCwd("/b") has already run; read earlier, the token might
        // not yet show the request.
        firstAskedToStop = stop.stop_requested();
        return QList{item("/a/node_modules", "node_modules", 10)};
    });
    // Covers a failed ASSERT, which returns early. Declared after cleanup, it runs before cleanup
    // is destroyed, so the held measuring can finish instead of waiting for a permit that no
    // longer comes.
    auto release = qScopeGuard([&] { firstMayEnd.release(); });
    QSignalSpy settled(&cleanup, &ProjectCleanup::settled);
    cleanup.setCwd("/a");
    cleanup.setCwd("/b");
    ASSERT_TRUE(settled.wait());
    ASSERT_EQ(cleanup.items().size(), 1);
    EXPECT_EQ(cleanup.items()[0].artifact.path, "/b/dist");
    EXPECT_FALSE(cleanup.loading());

    release.dismiss();
    firstMayEnd.release();
    // The first folder's result has been handed back once its watcher is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleanup.findChildren<QFutureWatcherBase *>().isEmpty(); }));
    EXPECT_TRUE(firstAskedToStop);
    // Still one signal, the one for /b: the dropped result must not report itself as settled.
    EXPECT_EQ(settled.count(), 1);
    ASSERT_EQ(cleanup.items().size(), 1);
    EXPECT_EQ(cleanup.items()[0].artifact.path, "/b/dist");
}

// A folder put in a listed artifact's place after the listing is not what
// was shown: it stays, and the line says why.
TEST_F(ProjectsViewTest, CleanupLeavesAFolderPutInAnArtifactsPlace)
{
    const QString root = QDir::homePath() + "/swapped-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    QDir().mkpath(root + "/app/node_modules/pkg");
    QDir().mkpath(root + "/thesis");
    QFile(root + "/app/package.json").open(QIODevice::WriteOnly);
    for (const QString &f : {root + "/app/node_modules/pkg/index.js", root + "/thesis/ch1.tex"}) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64 * 1024, 'x'));
    }
    ProjectCleanup cleanup;
    cleanup.setExpanded(true);
    QSignalSpy settled(&cleanup, &ProjectCleanup::settled);
    cleanup.setCwd(root + "/app");
    ASSERT_TRUE(settled.wait(10000));
    ASSERT_EQ(cleanup.items().size(), 1);
    cleanup.selectAll();

    // After the two renames the path and the name are as listed, and each folder holds one 64 KiB
    // file. A check of the path alone would send the thesis to the Trash.
    ASSERT_TRUE(QDir().rename(root + "/app/node_modules", root + "/node_modules.old"));
    ASSERT_TRUE(QDir().rename(root + "/thesis", root + "/app/node_modules"));
    cleanup.moveButton()->click();
    ASSERT_TRUE(settled.wait(10000));
    // Nothing moved, so count and size are 0, and the reason is headed by the artifact's path
    // within the project.
    EXPECT_EQ(cleanup.message(),
              ProjectCleanup::resultLine(0, 0, {"node_modules: It has been replaced since it was listed."}));
    EXPECT_TRUE(QFileInfo::exists(root + "/app/node_modules/ch1.tex"));
}

TEST_F(ProjectsViewTest, PaletteAndTrayListProjects)
{
    store().setCustom({custom("api", "/srv/api", "exec sleep 60")});
    const QList<PaletteCommand> commands = ProjectsFeature::projectCommands(model().get<ProjectsStore>());
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].title, "Start api");
    EXPECT_EQ(commands[0].subtitle, "exec sleep 60");
    EXPECT_EQ(ProjectsFeature::folderCommands(model().get<ProjectsStore>())[0].title, "Add Project Folder\u2026");
    // The project is in the store but was not started, and the tray section stays empty for it.
    EXPECT_TRUE(ProjectsFeature::traySection(model().get<ProjectsStore>()).isEmpty());
}

TEST_F(ProjectsViewTest, SpaceStartsAndStopsReturnOpensTheAddress)
{
    auto view = page();
    QTemporaryDir dir;
    const Project withPort = custom("srv", dir.path(), "echo up; exec sleep 60", 3000);
    const Project noPort = custom("plain", dir.path(), "true");
    store().setCustom({withPort, noPort});
    QStringList opened;
    // Records the address instead of opening a browser. done(true) reports success, so the page
    // has no failure to show.
    view->openUrl = [&](const QUrl &url, Platform::DesktopOpen::Done done) {
        opened << url.toString();
        done(true);
    };

    store().setSelectedID(noPort.id);
    QTest::keyClick(view->list(), Qt::Key_Return); // no address: ignored
    EXPECT_TRUE(opened.isEmpty());

    store().setSelectedID(withPort.id);
    // Return opens the address although the project is not running, unlike the detail's button,
    // which is hidden until it runs.
    QTest::keyClick(view->list(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{"http://localhost:3000"});
    QTest::keyClick(view->list(), Qt::Key_Space);
    EXPECT_TRUE(store().running().contains(withPort.id));
    // Waits for the first output, so the shell is known to be running before the second Space
    // stops it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().log(withPort.id)->size() == 1; }));
    QTest::keyClick(view->list(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().running().contains(withPort.id); }, 10000));
    // The bare signal number, SIGTERM's 15, not the 143 (128 + 15) that a shell would report.
    EXPECT_EQ(store().exitStatus().value(withPort.id), 15);
}

namespace {
// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white 1.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Takes the lighter colour as the numerator, so the order of the arguments does not matter. Equal
// colours give 1; black and white give 1.05 / 0.05 = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// A selected row's name reads on the selection, in the dark scheme too,
// under the section's orange.
TEST_F(ProjectsViewTest, ASelectedRowsNameReadsOnTheSelection)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The palette belongs to the whole application, so it is kept here and put back at the end;
    // otherwise later tests would run in the dark scheme.
    const QPalette before = app->palette();
    Theme::applyPalette(*app, true);
    auto view = page();
    QPalette tinted = view->palette();
    tinted.setColor(QPalette::Highlight, projectsFeatureUi().pages.first().tint);
    view->setPalette(tinted);
    const Project api = custom("api", "/srv/api", "npm start");
    store().setCustom({api});
    store().setSelectedID(api.id);
    view->show();
    settle();
    auto *list = view->findChild<QListWidget *>(QStringLiteral("projectList"));
    ASSERT_NE(list, nullptr);
    QListWidgetItem *item = list->currentItem();
    ASSERT_NE(item, nullptr);
    auto *name = list->itemWidget(item)->findChild<QLabel *>(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    const QRect row = list->visualItemRect(item);
    const QImage image = list->viewport()->grab().toImage();
    // A point 24 pixels in from the right edge at mid-height, meant to hit the selection's fill
    // and not the name. The row's coordinates serve directly as image pixels, which needs a device
    // pixel ratio of 1.
    const QColor under = image.pixelColor(row.right() - 24, row.center().y());
    // Taken from the label's palette, since the edges of drawn letters are blended with the
    // background.
    const QColor text = name->palette().color(QPalette::WindowText);
    // 4.5 is the WCAG AA minimum for text of normal size.
    EXPECT_GE(contrast(text, under), 4.5) << text.name().toStdString() << " on " << under.name().toStdString();
    app->setPalette(before);
}

// Space and Return act only on a selected project (Return only on one with an
// address); otherwise they are the list's own keys and go on to it unhandled,
// so Return still reaches the window's default button.
TEST_F(ProjectsViewTest, KeysWithNothingToActOnReachTheList)
{
    auto view = page();
    QTemporaryDir dir;
    const Project noPort = custom("plain", dir.path(), "true");
    const Project withPort = custom("srv", dir.path(), "exec sleep 60", 3000);
    store().setCustom({noPort, withPort});
    view->openUrl = [](const QUrl &, Platform::DesktopOpen::Done done) { done(true); };
    view->show();
    settle();

    // Notes the key presses that arrive at the page. A key the list ignores passes up to its
    // parents, so seeing it here means nobody below took it. Returning false lets the event go on
    // as usual.
    struct KeysReaching : QObject {
        QList<int> keys;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                keys << static_cast<QKeyEvent *>(event)->key();
            return false;
        }
    } page;
    view->installEventFilter(&page);
    QObject *filter = view.get(); // the page's own handling of the list's keys
    // Puts the press to the page's filter alone, without delivering it to the list, and tells
    // whether the filter swallowed it. The call goes through QObject, where eventFilter() is
    // public.
    auto consumed = [&](int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
        return filter->eventFilter(view->list(), &press);
    };

    struct Row {
        const char *name;
        std::optional<QString> selected;
        bool staleOnly;
        int key;
        bool handled;
    };
    TestTable::forEach<Row>(
        {
            {"space, nothing selected", std::nullopt, false, Qt::Key_Space, false},
            {"return, nothing selected", std::nullopt, false, Qt::Key_Return, false},
            {"enter, nothing selected", std::nullopt, false, Qt::Key_Enter, false},
            {"space, selection hidden", withPort.id, true, Qt::Key_Space, false},
            {"return, selection hidden", withPort.id, true, Qt::Key_Return, false},
            {"return, no address", noPort.id, false, Qt::Key_Return, false},
            {"return, an address", withPort.id, false, Qt::Key_Return, true},
        },
        [&](const Row &r) {
            // Both are set for each row, so no row depends on the one before. The stale filter
            // hides withPort while the store still has it selected.
            store().setSelectedID(r.selected);
            store().setStaleOnly(r.staleOnly);
            settle();
            EXPECT_EQ(consumed(r.key), r.handled);
            if (r.key == Qt::Key_Space)
                return; // the list takes Space itself, for its type-ahead search
            page.keys.clear();
            view->list()->setFocus();
            QTest::keyClick(view->list(), Qt::Key(r.key));
            // The key ends in one of two places: handled, it stops at the filter; unhandled, it
            // climbs to the page, as it would to a default button.
            EXPECT_EQ(page.keys.contains(r.key), !r.handled);
        });
    // The Space rows had no visible project to act on, so none may have been started.
    EXPECT_TRUE(store().running().isEmpty());
}

// An address no program opens, from the list or the detail's button, is
// named in an alert over the page, to copy.
TEST_F(ProjectsViewTest, AnAddressNothingOpensIsShownToCopy)
{
    auto view = page();
    QTemporaryDir dir;
    const Project p = custom("srv", dir.path(), "exec sleep 60", 3000);
    store().setCustom({p});
    store().setSelectedID(p.id);
    QStringList asked;
    // Answers at once that nothing opened the address, so the alert can be looked for directly
    // after the key or click.
    view->openUrl = [&](const QUrl &url, Platform::DesktopOpen::Done done) {
        asked << url.toString();
        done(false);
    };
    // Deletes the alert after reading it, so the second call cannot find the first one's box. A
    // missing box is returned as text because ASSERT macros need a function returning void.
    auto alertTarget = [&]() -> QString {
        auto *box = view->findChild<QMessageBox *>("cannotOpen");
        if (!box)
            return "no alert";
        EXPECT_EQ(box->text(), noLinkOpenerSentence);
        // The object name QMessageBox itself gives the label for its informative text.
        auto *target = box->findChild<QLabel *>("qt_msgbox_informativelabel");
        EXPECT_TRUE(target && target->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QString text = target ? target->text() : QString();
        delete box;
        return text;
    };

    QTest::keyClick(view->list(), Qt::Key_Return);
    ASSERT_EQ(alertTarget(), "http://localhost:3000");

    view->show();
    settle();
    // The Open button is hidden until the project runs, so it has to be started before the second
    // way can be tried.
    view->detail()->toggleButton()->click();
    settle();
    ASSERT_FALSE(view->detail()->openButton()->isHidden());
    view->detail()->openButton()->click();
    EXPECT_EQ(asked, (QStringList{"http://localhost:3000", "http://localhost:3000"}));
    EXPECT_EQ(alertTarget(), "http://localhost:3000");
    view->detail()->toggleButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().running().contains(p.id); }, 10000));
}

// A project folder nothing can open is named over the page, to copy.
TEST_F(ProjectsViewTest, AFolderNothingOpensIsShownToCopy)
{
    auto view = page();
    QTemporaryDir dir;
    view->openFolder = [](const QUrl &, Platform::DesktopOpen::Done done) { done(false); };
    view->showFolder(dir.path());
    QMessageBox *box = nullptr;
    // The lambda stores what it finds in box, and a non-null pointer ends the wait. The alert is
    // awaited here, so it may come after showFolder() has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = view->findChild<QMessageBox *>("cannotOpen")); }));
    EXPECT_EQ(box->text(), noFileManagerSentence);
    auto *target = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text(), dir.path());
}
