/*
 * Drives the uninstall flow on a home folder laid out for the tests: load the list, plan one path,
 * confirm, then compare the disk, the list and the reported result. The work is asynchronous, so a
 * test starts a step and waits, usually until stores->section is no longer busy, before it reads
 * the outcome. Listing, measuring, trashing, pausing and quitting go through an environment; a
 * test that replaces parts of it calls makeStores before using the stores. SetUp's three
 * applications supply many of the expected names, paths and orders, so a change there reaches well
 * beyond one test.
 */
#include "Ferrowick/features/clean/CleanStores.h"

#include "CleanStoreFixture.h"
#include "Core/ByteCount.h"
#include "FakeTrash.h"
#include "Platform/proc/ProcTable.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

using namespace FileTrees;
using Mode = CleanSection::Mode;

namespace {

// Sets up three shapes of application: a folder under ~/Applications with data of its own, a
// single AppImage, and a folder under ~/.local/opt. Their names mix upper and lower case, and
// their sizes are far apart, so that the order by name and the order by size differ.
class Uninstaller : public CleanStoreFixture {
protected:
    void SetUp() override
    {
        CleanStoreFixture::SetUp();
        data = h.places.paths.dataHome;
        apps = h.path() + "/Applications";
        editor = apps + "/Editor";
        h.program(editor + "/editor", 20000);
        // The launcher's id, org.kept.Editor, is also the name of the data folder written next.
        // That shared name is why the folder turns up among Editor's leftovers, so the two must
        // change together.
        h.launcher(data, "org.kept.Editor", "Editor", editor + "/editor");
        file(data + "/org.kept.Editor/state", 5000, "s");
        appImage(h.path() + "/Apps/Alpha.AppImage", 1000);
        h.launcher(data, "alpha", "alpha", h.path() + "/Apps/Alpha.AppImage");
        h.program(h.path() + "/.local/opt/Beta/beta", 300000);
        h.launcher(data, "com.example.Beta", "BETA", h.path() + "/.local/opt/Beta/beta");
    }

    // Spins an event loop until the task ends, so the list can be read on the following line.
    void loadApps() { QCoro::waitFor(stores->uninstaller.loadApps()); }
    // planUninstall only starts the work: the section must be busy on return, and the plan can be
    // read once it is idle again. A refusal also ends idle but leaves no plan, so callers check
    // plan() themselves. A failed ASSERT here leaves this helper, not the test that called it.
    void plan(const QString &path)
    {
        stores->uninstaller.planUninstall(path);
        EXPECT_EQ(stores->section.busy(), Mode::uninstall);
        ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    }
    // The parameter hides the fixture's apps path inside this function.
    QStringList names(const QList<FileScanner::InstalledApp> &apps)
    {
        QStringList out;
        for (const auto &a : apps)
            out << a.name;
        return out;
    }

    QString data;
    QString apps;
    QString editor;
};

} // namespace

TEST_F(Uninstaller, TheListIsLoadedWithSizesAndFilteredBySearchAndSize)
{
    loadApps();
    ASSERT_TRUE(stores->uninstaller.apps());
    // The order ignores case. A plain character sort would give BETA, Editor, alpha, which is the
    // very order expected by size further down, so this check also keeps the two orders apart.
    EXPECT_EQ(names(*stores->uninstaller.apps()), (QStringList{"alpha", "BETA", "Editor"}));
    for (const auto &a : *stores->uninstaller.apps())
        EXPECT_TRUE(a.size.has_value());

    // A query of blanks filters nothing, and blanks around a word are dropped before the
    // comparison, which ignores case: " beta " finds BETA.
    stores->uninstaller.setAppQuery("  \t ");
    EXPECT_EQ(names(stores->uninstaller.filteredApps()), (QStringList{"alpha", "BETA", "Editor"}));
    stores->uninstaller.setAppQuery(" beta ");
    EXPECT_EQ(names(stores->uninstaller.filteredApps()), QStringList{"BETA"});
    stores->uninstaller.setAppQuery("kept"); // in the id only
    EXPECT_EQ(names(stores->uninstaller.filteredApps()), QStringList{"Editor"});
    // Query and size order both act on filteredApps, so the query is cleared first; otherwise the
    // new order could not be seen over all three applications.
    stores->uninstaller.setAppQuery("");
    stores->uninstaller.setAppsBySize(true);
    EXPECT_EQ(names(stores->uninstaller.filteredApps()), (QStringList{"BETA", "Editor", "alpha"}));
}

// The list as the scanner gave it, each size as measured; by size, the
// largest first and equal sizes in list order.
TEST_F(Uninstaller, TheListKeepsTheScannersOrderAndShowsTheMeasuredSizes)
{
    // No size is given here, so the sizes checked after loading must have come from appSize.
    const auto listed = [](const QString &name) {
        return FileScanner::InstalledApp{"/apps/" + name, name, "org." + name, {}, std::nullopt};
    };
    // zed and mid tie at 500 on purpose. With zed listed first, the expected order by size is
    // Alpha, zed, mid; a tie broken by name would give Alpha, mid, zed instead.
    const QHash<QString, quint64> measured{{"/apps/zed", 500}, {"/apps/Alpha", 9000}, {"/apps/mid", 500}};
    auto env = environment();
    // The replaced functions hold listed and measured by reference, so work that calls them must
    // be over before this test returns.
    env.installedApps = [&](const FileScanner::Places &) {
        return QList<FileScanner::InstalledApp>{listed("zed"), listed("Alpha"), listed("mid")};
    };
    env.appSize = [&](const QString &path) { return measured.value(path); };
    makeStores(env);

    loadApps();
    ASSERT_TRUE(stores->uninstaller.apps());
    EXPECT_EQ(names(*stores->uninstaller.apps()), (QStringList{"zed", "Alpha", "mid"}));
    for (const auto &a : *stores->uninstaller.apps())
        EXPECT_EQ(a.size, measured.value(a.path)) << qPrintable(a.name);
    stores->uninstaller.setAppsBySize(true);
    EXPECT_EQ(names(stores->uninstaller.filteredApps()), (QStringList{"Alpha", "zed", "mid"}));
}

// The application moves first; when it cannot, nothing else is touched and
// it stays listed. Leftovers that fail are counted, and the application,
// gone, leaves the list.
TEST_F(Uninstaller, TheTrashsAnswerDecidesWhatIsReportedAndListed)
{
    const QString state = data + "/org.kept.Editor";
    const QString launcher = data + "/applications/org.kept.Editor.desktop";
    struct Row {
        const char *name;
        QString failing;
        // What the Trash was asked, in order: the paths, a flag that is false for the application
        // and true for leftovers, and the folder that holds the item. Comparing the whole list
        // also shows what was not tried: a single call in the first row means the leftovers were
        // left alone.
        QList<FakeTrash::Call> calls;
        QString message;
        QStringList listed;
    };
    TestTable::forEach<Row>(
        {
            {"the app fails",
             editor,
             {{{editor}, false, apps}},
             "Couldn't move 1 item to the Trash: Editor: Operation not permitted",
             {"alpha", "BETA", "Editor"}},
            {"a leftover fails",
             state,
             {{{editor}, false, apps}, {{state}, true, data}, {{launcher}, true, data + "/applications"}},
             "Couldn't move 1 item to the Trash: org.kept.Editor: Operation not permitted",
             {"alpha", "BETA"}},
        },
        [&](const Row &row) {
            // Each row has its own holding folder, named after the row. The first row moves
            // nothing, so the second finds the same application and leftovers on disk.
            FakeTrash trash(h.path() + "/.held-" + row.name);
            trash.fail(row.failing, "Operation not permitted");
            auto env = environment();
            env.moveToTrash = trash.mover();
            // New stores for each row, so the list has to be loaded again before the plan; the
            // check on what stays listed needs it.
            makeStores(env);
            loadApps();
            plan(editor);
            ASSERT_TRUE(stores->uninstaller.plan());
            // Checked before confirming because the expected calls follow this order: the data
            // folder, then the launcher.
            ASSERT_EQ(stores->uninstaller.plan()->residuals, (QStringList{state, launcher}));
            stores->uninstaller.uninstall(false);
            ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
            EXPECT_EQ(trash.calls(), row.calls);
            EXPECT_TRUE(stores->section.lastResultIsError());
            EXPECT_EQ(stores->section.lastResult(), row.message);
            EXPECT_EQ(names(*stores->uninstaller.apps()), row.listed);
        });
}

TEST_F(Uninstaller, AnApplicationTheUserDoesNotOwnIsRefused)
{
    // This launcher lies in the system's data folder, not the user's. The refusal shows as a
    // missing plan together with an error result, and the section still goes idle, which the wait
    // inside plan() depends on.
    h.launcher(h.systemData(), "org.example.Viewer", "Viewer", "/usr/bin/viewer");
    plan("/usr/bin/viewer");
    EXPECT_FALSE(stores->uninstaller.plan());
    EXPECT_TRUE(stores->section.lastResultIsError());
    EXPECT_EQ(*stores->section.lastResult(),
              "Ferrowick can't uninstall that app. System apps and apps without a bundle ID are protected.");
}

TEST_F(Uninstaller, TheChooserStartsAmongTheUsersLaunchers)
{
    QString start, message;
    stores->uninstaller.setApplicationChooser([&](const QString &s, const QString &m) -> std::optional<QString> {
        start = s;
        message = m;
        return data + "/applications/org.kept.Editor.desktop";
    });
    // A chosen path goes straight on to planning, so the wait is the same as for a plan. The
    // chooser returns a launcher file, yet the plan names the program's folder:
    // org.kept.Editor.desktop leads to Applications/Editor.
    stores->uninstaller.chooseApp();
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    EXPECT_EQ(start, data + "/applications");
    EXPECT_EQ(message, "Choose an app to uninstall");
    ASSERT_TRUE(stores->uninstaller.plan());
    EXPECT_EQ(stores->uninstaller.plan()->appPath, editor);
}

TEST_F(Uninstaller, AnApplicationThatIsNotRunningGoesAtOnce)
{
    loadApps();
    plan(editor);
    ASSERT_TRUE(stores->uninstaller.plan());
    // A copy, because uninstall drops the store's plan before it returns, while the total size is
    // still needed for the expected message.
    const auto p = *stores->uninstaller.plan();
    EXPECT_EQ(p.residuals, (QStringList{data + "/org.kept.Editor", data + "/applications/org.kept.Editor.desktop"}));
    stores->uninstaller.uninstall(false);
    EXPECT_FALSE(stores->uninstaller.plan());
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    // With no running application to quit there is nothing to wait for, so not one pause may be
    // taken.
    EXPECT_EQ(sleeps, 0);
    EXPECT_FALSE(stores->section.lastResultIsError());
    EXPECT_EQ(*stores->section.lastResult(), QStringLiteral("Moved Editor and 2 leftover items to the Trash (%1).")
                                                 .arg(Core::ByteCount::memory(p.totalSize())));
    EXPECT_FALSE(exists(editor));
    EXPECT_FALSE(exists(data + "/org.kept.Editor"));
    EXPECT_EQ(names(*stores->uninstaller.apps()), (QStringList{"alpha", "BETA"}));
}

TEST_F(Uninstaller, AnApplicationThatWillNotQuitKeepsItsPlanUntilForced)
{
    // The second process has another id and must not be disturbed: the list of quit requests below
    // holds 4001 alone, with false for a polite request.
    running << app(4001, "org.kept.Editor", "Editor") << app(4002, "other.App");
    plan(editor);
    stores->uninstaller.uninstall(false);
    // The wait runs between sleeps; this application never exits.
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.quitTimedOut(); }));
    EXPECT_EQ(quitRequests, (QList<std::pair<qint32, bool>>{{4001, false}}));
    // One pause for each check, so quitChecks is the exact bound on how long an application that
    // won't quit can hold up the uninstall.
    EXPECT_EQ(sleeps, UninstallStore::quitChecks);
    EXPECT_EQ(stores->section.busy(), std::nullopt);
    // The plan outlives the time-out, which lets uninstall(true) go ahead without planning again.
    ASSERT_TRUE(stores->uninstaller.plan());
    EXPECT_EQ(stores->uninstaller.plan()->appPath, editor);
    EXPECT_EQ(*stores->section.lastResult(), "Editor didn't quit (it may be showing a dialog or have unsaved work).");
    EXPECT_TRUE(exists(editor));

    // Marks the process as gone during a pause, so the forced attempt gets through its wait and
    // reaches the move.
    onSleep = [&] { exited.insert(4001); };
    stores->uninstaller.uninstall(true);
    // Read straight after the call: a new attempt takes back the time-out at once, not when it
    // ends.
    EXPECT_FALSE(stores->uninstaller.quitTimedOut());
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    EXPECT_EQ(quitRequests.last(), std::pair(4001, true));
    EXPECT_FALSE(exists(editor));
}

TEST_F(Uninstaller, APlanMadeWhileWaitingStaysAfterTheTimeOut)
{
    running << app(4001, "org.kept.Editor", "Editor");
    plan(editor);
    bool asked = false;
    // The hook runs at each pause, but the second plan must be made just once. The flag is set
    // before planUninstall and drain, so a pause reached from inside them returns immediately.
    onSleep = [&] {
        if (asked)
            return;
        asked = true;
        stores->uninstaller.planUninstall(h.path() + "/Apps/Alpha.AppImage");
        drain();
    };
    // Cleared first, so that an empty result at the end shows the abandoned wait reported nothing
    // over the newer plan.
    stores->section.setLastResult(std::nullopt, false);
    stores->uninstaller.uninstall(false);
    // quitTimedOut has to stay false in this test, so the end of the wait is recognised by the
    // number of pauses instead.
    ASSERT_TRUE(waitUntil([&] { return sleeps == UninstallStore::quitChecks; }));
    drain();
    ASSERT_TRUE(stores->uninstaller.plan());
    EXPECT_EQ(stores->uninstaller.plan()->appPath, h.path() + "/Apps/Alpha.AppImage");
    EXPECT_FALSE(stores->uninstaller.quitTimedOut());
    EXPECT_FALSE(stores->section.lastResult());
}

TEST_F(Uninstaller, LeftoversTheStrictPolicyRefusesAreCountedAndTheAppIsStillGone)
{
    loadApps();
    file(data + "/org.kept.Editor.Cookies/jar", 10, "c"); // strict cleaning never takes cookies
    // The cookies folder is tied to Editor because its name extends the id org.kept.Editor. It is
    // refused at the move, after the application has gone, and so is reported as a leftover that
    // failed.
    plan(editor);
    stores->uninstaller.uninstall(false);
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    EXPECT_TRUE(stores->section.lastResultIsError());
    // A refusal by the policy names the full path, whereas a failure of the Trash itself names
    // just the item, as in "Editor: Operation not permitted".
    EXPECT_EQ(*stores->section.lastResult(),
              "Couldn't move 1 item to the Trash: " + data + "/org.kept.Editor.Cookies: refused (protected path)");
    EXPECT_FALSE(exists(editor));
    EXPECT_TRUE(exists(data + "/org.kept.Editor.Cookies/jar"));
    EXPECT_EQ(names(*stores->uninstaller.apps()), (QStringList{"alpha", "BETA"}));
}

// The system's own quit: a polite request first, which this child ignores.
TEST_F(Uninstaller, ARealApplicationIgnoringThePoliteRequestIsForcedOnlyWhenAsked)
{
    QProcess child;
    // An ignored signal stays ignored across exec, and exec keeps the process id, so the sleep
    // that replaces the shell ignores SIGTERM under the pid read below.
    child.start("/bin/sh", {"-c", "trap '' TERM; exec sleep 60"});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint32 pid = qint32(child.processId());
    // Once the shell has become sleep, SIGTERM is surely ignored.
    ASSERT_TRUE(waitUntil([&] {
        const auto p = Platform::ProcTable::readProcess(pid);
        return p && p->name == "sleep";
    }));
    RunningApplication a = app(pid, "org.kept.Editor", "Editor");
    // A pid can be used again by a later process; the start time tells this child from such a
    // successor. It isn't changed by exec.
    a.startTicks = Platform::ProcTable::readProcess(pid)->startTicks;

    // The index can be empty because the application comes from runningApplications; the workspace
    // is used here for terminate alone.
    Workspace workspace(Platform::DesktopApps::Index::fromEntries({}));
    auto env = environment();
    env.runningApplications = [&] { return QList<RunningApplication>{a}; };
    env.terminate = [&](const RunningApplication &target, bool force) { return workspace.terminate(target, force); };
    env.hasExited = &UninstallStore::processExited;
    // Pauses pass at once while the child is asked politely; once it is
    // forced, a pause lasts until it is gone (at most the real pause).
    bool forced = false;
    env.sleep = [&](std::chrono::milliseconds pause) -> QCoro::Task<> {
        // Waiting through QProcess also lets Qt reap the child. Until that happens, a killed child
        // still has its entry in the process table.
        if (forced)
            child.waitForFinished(int(pause.count()));
        co_return;
    };
    makeStores(env);

    plan(editor);
    stores->uninstaller.uninstall(false);
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.quitTimedOut(); }));
    EXPECT_EQ(child.state(), QProcess::Running);
    EXPECT_TRUE(exists(editor));

    // Set before the forced attempt starts, since its pauses read this flag.
    forced = true;
    stores->uninstaller.uninstall(true);
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    child.waitForFinished(10000);
    // Qt reports CrashExit for a process ended by a signal; a sleep that ran out its 60 seconds
    // would give NormalExit.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit); // killed
    EXPECT_FALSE(stores->uninstaller.quitTimedOut());
    EXPECT_FALSE(exists(editor));
    EXPECT_FALSE(stores->section.lastResultIsError());
}

// A launcher of a script among the user's other files: the review lists the
// launcher and the application's data, and nothing else in the home moves.
TEST_F(Uninstaller, NothingOutsideTheReviewedListMoves)
{
    const QString scripts = h.path() + "/scripts";
    const QString config = h.places.paths.configHome;
    h.program(scripts + "/tool1.sh");
    h.program(scripts + "/tool2.sh");
    file(scripts + "/archive.tar.gz", 4000, "a");
    h.launcher(data, "org.example.Backup", "Backup", scripts + "/tool1.sh");
    file(config + "/org.example.Backup/settings", 10, "s");
    const QString trash = data + "/Trash";
    // Collects the paths under the home, hidden ones included and links not followed, leaving out
    // the Trash. The added slash limits this to the Trash's own contents: a sibling such as
    // Trash-old would still be collected.
    const auto everything = [&] {
        QSet<QString> paths;
        QDirIterator it(h.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p != trash && !p.startsWith(trash + "/"))
                paths.insert(p);
        }
        return paths;
    };
    const QSet<QString> before = everything();

    plan(scripts + "/tool1.sh");
    ASSERT_TRUE(stores->uninstaller.plan());
    const QStringList reviewed =
        QStringList{stores->uninstaller.plan()->appPath} + stores->uninstaller.plan()->residuals;
    // The plan was asked for by the script's path, but the script's folder holds other files as
    // well, so the launcher itself stands as appPath and the script appears nowhere in the list.
    EXPECT_EQ(reviewed,
              (QStringList{data + "/applications/org.example.Backup.desktop", config + "/org.example.Backup"}));
    stores->uninstaller.uninstall(false);
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    EXPECT_FALSE(stores->section.lastResultIsError()) << qPrintable(stores->section.lastResult().value_or(""));

    // subtract changes the set it is called on, hence the copy of before. Paths that are new since
    // then don't show up in the difference, only those that have disappeared.
    const QSet<QString> gone = QSet<QString>(before).subtract(everything());
    for (const QString &p : gone) {
        // Moving a folder takes its contents along, so a path below a reviewed one counts as
        // listed: org.example.Backup/settings passes through org.example.Backup. The slash keeps a
        // sibling like org.example.Backup2 from passing too.
        const bool listed = std::any_of(reviewed.cbegin(), reviewed.cend(),
                                        [&](const QString &r) { return p == r || p.startsWith(r + "/"); });
        EXPECT_TRUE(listed) << qPrintable(p) << " moved without being listed";
    }
    // The opposite direction: without it, an uninstall that moved nothing would satisfy the loop
    // above.
    for (const QString &r : reviewed)
        EXPECT_TRUE(gone.contains(r)) << qPrintable(r);
    EXPECT_TRUE(exists(scripts + "/tool1.sh"));
    EXPECT_TRUE(exists(scripts + "/archive.tar.gz"));
}

// Launchers of programs that sit among the user's own files, in each shape a
// folder could be taken for the application's: the plan moves the launcher
// and the application's own settings, and every one of the user's files stays.
TEST_F(Uninstaller, LaunchersOfProgramsAmongTheUsersFilesMoveNoneOfThem)
{
    const QString home = h.path();
    const QString config = h.places.paths.configHome;
    const QString launcher = data + "/applications/org.example.Tool.desktop";
    const QString settings = config + "/org.example.Tool";
    struct Row {
        const char *name;
        QString program;       // what Exec= starts
        QString tryExec;       // TryExec=, when the launcher has one
        QStringList userFiles; // the user's, beside or around the program
        // before prepares links ahead of the row's files; after undoes what would disturb later
        // rows. Both do nothing unless a row sets them.
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    };
    TestTable::forEach<Row>(
        {
            {"a folder of documents",
             home + "/Documents/notes/run.sh",
             {},
             {home + "/Documents/notes/note-01.md", home + "/Documents/notes/note-02.md",
              home + "/Documents/notes/archive.zip"}},
            {"a download folder",
             home + "/Downloads/tool/tool",
             {},
             {home + "/Downloads/tool/report.pdf", home + "/Downloads/tool/data.csv"}},
            {"a project without its markers",
             home + "/work/analysis/analyse.py",
             {},
             {home + "/work/analysis/data/input.csv", home + "/work/analysis/results.txt"}},
            {"TryExec among photos",
             home + "/.local/bin/photo-tool",
             home + "/Pictures/trip/resize.sh",
             {home + "/Pictures/trip/IMG_0001.jpg", home + "/Pictures/trip/IMG_0002.jpg"}},
            {"a program reached through a linked folder",
             home + "/lnk/letters/print.sh",
             {},
             {home + "/Documents/letters/to-bank.odt"},
             [&] { link(home + "/Documents", home + "/lnk"); }},
            {"a .mount_ folder that is no mount",
             home + "/Documents/.mount_stuff/run.sh",
             {},
             {home + "/Documents/.mount_stuff/plans.odt"}},
            {"a folder under ~/Applications not named for it",
             apps + "/Papers/tool.sh",
             {},
             {apps + "/Papers/paper.pdf"}},
            {"~/Applications a link to the documents",
             apps + "/Tool/tool",
             {},
             {home + "/Documents/Tool/plans.odt"},
             [&] {
                 // The real folder, with Editor in it, is set aside under another name. Through
                 // the link, Applications/Tool/tool then lands in Documents/Tool, right beside
                 // plans.odt.
                 ASSERT_TRUE(QFile::rename(apps, apps + ".real"));
                 link(home + "/Documents", apps);
             },
             [&] {
                 // Removing a link leaves its target alone, so the documents survive and the real
                 // folder can take its name back.
                 ASSERT_TRUE(QFile::remove(apps));
                 ASSERT_TRUE(QFile::rename(apps + ".real", apps));
             }},
        },
        [&](const Row &row) {
            // Links must exist before the files are written, because the program is written
            // through them: lnk/letters/print.sh ends up in Documents/letters.
            row.before();
            for (const QString &f : row.userFiles)
                file(f, 100, "u");
            h.program(row.program);
            if (!row.tryExec.isEmpty())
                h.program(row.tryExec);
            h.launcher(data, "org.example.Tool", "Tool", row.program,
                       row.tryExec.isEmpty() ? QByteArray() : "TryExec=" + row.tryExec.toUtf8() + "\n");
            file(settings + "/settings.ini", 10, "s");

            plan(launcher);
            ASSERT_TRUE(stores->uninstaller.plan());
            EXPECT_EQ(QStringList{stores->uninstaller.plan()->appPath} + stores->uninstaller.plan()->residuals,
                      (QStringList{launcher, settings}));
            stores->uninstaller.uninstall(false);
            ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
            for (const QString &f : row.userFiles)
                EXPECT_TRUE(exists(f)) << qPrintable(f) << " was moved";
            // Checks the program that sits among the user's files: the one from TryExec if the row
            // has one, otherwise the one from Exec.
            EXPECT_TRUE(exists(row.tryExec.isEmpty() ? row.program : row.tryExec));
            EXPECT_FALSE(exists(launcher));
            row.after();
            // The rows share one id, so a launcher or settings left by a failed row would
            // otherwise turn up in the next one.
            QFile::remove(launcher);
            QDir(settings).removeRecursively();
        });
}

// The application's folder swapped for another folder of the same name
// between the review and the confirmation: what was reviewed is gone, and
// what took its place stays.
TEST_F(Uninstaller, AFolderPutInTheApplicationsPlaceAfterTheReviewStays)
{
    plan(editor);
    ASSERT_TRUE(stores->uninstaller.plan());
    ASSERT_EQ(stores->uninstaller.plan()->appPath, editor);
    file(h.path() + "/work/thesis/ch1.tex", 100, "t");
    ASSERT_TRUE(QFile::rename(editor, editor + ".old"));
    // A rename keeps a folder's identity, so editor is now the reviewed path with a different
    // folder behind it. Comparing paths alone could not notice the swap.
    ASSERT_TRUE(QFile::rename(h.path() + "/work/thesis", editor));

    stores->uninstaller.uninstall(false);
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
    EXPECT_TRUE(exists(editor + "/ch1.tex"));
    EXPECT_TRUE(stores->section.lastResultIsError());
    // The swap is reported like a failed move and counted as one item, with the reason after the
    // application's name.
    EXPECT_EQ(stores->section.lastResult(),
              "Couldn't move 1 item to the Trash: Editor: It has been replaced since it was listed.");
}
