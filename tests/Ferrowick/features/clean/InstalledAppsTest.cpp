/*
 * Builds a home with launchers, programs and data folders, then checks what FileScanner makes of
 * them: the list of applications, the plan for uninstalling one, and data left behind by
 * applications that are gone. A launcher ties these together, since its id and name lead to the
 * data and its Exec line to the program. Each test adds its own files to the same starting set and
 * passes the places of the temporary home to the scanner, so no result depends on the real one.
 */
#include "Ferrowick/features/clean/FileScanner.h"

#include "CleanHome.h"
#include "Ferrowick/services/Trash.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace FileTrees;

namespace {

// The starting set has two applications that should be offered and two launchers that should not,
// because both of those start programs under /usr/bin. Tests that compare whole lists must count
// these in.
class InstalledApps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both paths are set first because the lines below build on them.
        home = h.path();
        data = h.places.paths.dataHome;
        // A user-owned AppImage and a user-owned folder application.
        appImage(home + "/Apps/Sketch-2.1.AppImage", 5000);
        // The Exec line carries a field code after the path, so the scanner has to separate the
        // program from its arguments before it can find the AppImage.
        h.launcher(data, "appimagekit-sketch", "sketch", home + "/Apps/Sketch-2.1.AppImage %U",
                   "X-AppImage-Version=2.1\n");
        h.program(home + "/Applications/Editor/editor", 7000);
        file(home + "/Applications/Editor/lib/core.so", 3000);
        // Id, displayed name and folder name are kept apart on purpose: data can be found by
        // "org.kept.Editor" or by "Editor", and the tests below tell the two ways apart.
        h.launcher(data, "org.kept.Editor", "Editor", home + "/Applications/Editor/editor");
        // A system application and a user launcher of a system program.
        h.launcher(h.systemData(), "org.example.Viewer", "Viewer", "/usr/bin/viewer");
        h.launcher(data, "my-terminal", "Terminal", "/usr/bin/xterm");
    }

    QStringList installedPaths()
    {
        QStringList out;
        for (const auto &a : FileScanner::installedApps(h.places))
            out << a.path;
        return out;
    }

    CleanHome h;
    QString home;
    QString data;
};

} // namespace

TEST_F(InstalledApps, OnlyApplicationsTheUserOwnsAreOfferedByName)
{
    // Programs in a bin folder, or two applications sharing a folder, have no
    // folder of their own: their launchers stand for them.
    h.program(home + "/.local/bin/tool");
    h.launcher(data, "tool", "Tool", home + "/.local/bin/tool");
    h.program(home + "/shared/one");
    h.program(home + "/shared/two");
    // Offering the folder for either launcher would take the other's program with it, so each is
    // listed by its launcher file.
    h.launcher(data, "one", "One", home + "/shared/one");
    h.launcher(data, "two", "Two", home + "/shared/two");
    // Our own launcher, a hidden one and someone else's program.
    h.program(home + "/Ferrowick/ferrowick");
    h.launcher(data, "dev.ferrowick.Ferrowick", "Ferrowick", home + "/Ferrowick/ferrowick");
    h.program(home + "/Hidden/hidden");
    h.launcher(data, "hidden", "Hidden", home + "/Hidden/hidden", "NoDisplay=true\n");
    // Only root may give a file to another user, so this case is left out in an ordinary run. The
    // expected list is the same either way, since the foreign program must not appear in it.
    if (::geteuid() == 0) {
        h.program(home + "/Foreign/app");
        ASSERT_EQ(::chown(native(home + "/Foreign/app").constData(), 65534, 65534), 0);
        h.launcher(data, "foreign", "Foreign", home + "/Foreign/app");
    }

    const auto apps = FileScanner::installedApps(h.places);
    // Sorted without regard to case: "Editor" before "sketch".
    QStringList paths;
    for (const auto &a : apps)
        paths << a.path;
    // The order follows the displayed names, not the paths: Editor, One, sketch, Tool, Two. The
    // launcher "my-terminal" is missing although it lies in the user's own data folder, because
    // its program belongs to the system.
    EXPECT_EQ(paths, (QStringList{home + "/Applications/Editor", data + "/applications/one.desktop",
                                  home + "/Apps/Sketch-2.1.AppImage", data + "/applications/tool.desktop",
                                  data + "/applications/two.desktop"}));
    ASSERT_EQ(apps.size(), 5);
    EXPECT_EQ(apps[0].bundleID, "org.kept.Editor");
    EXPECT_EQ(apps[2].name, "sketch");
    EXPECT_EQ(apps[2].version, "2.1");
    // Listing leaves the size unset; sizes appear in the uninstall plan.
    EXPECT_FALSE(apps[2].size);
}

// A launcher whose program lies among other things takes only itself and the
// application's data along; the folder, the program and its neighbours stay.
TEST_F(InstalledApps, AProgramInAnOrdinaryFolderLeavesItsFolderBehind)
{
    const QString config = h.places.paths.configHome;
    // The repository marker makes this a project folder, which one of the rows below puts its
    // program in.
    file(home + "/code/thesis-tool/.git/HEAD", 10, "r");
    struct Row {
        const char *name;
        QString program;
    };
    TestTable::forEach<Row>(
        {
            {"scripts folder", home + "/scripts/tool1.sh"},
            {"work folder", home + "/work/tool1.sh"},
            {"bin folder in home", home + "/bin/tool1"},
            {"project folder", home + "/code/thesis-tool/tool1.sh"},
            {"folder directly in home", home + "/Backup/tool1"},
        },
        [&](const Row &r) {
            const QString folder = QFileInfo(r.program).path();
            h.program(r.program);
            // A neighbour that has nothing to do with the application; offering the whole folder
            // would take it along.
            file(folder + "/backup.tar.gz", 100, "a");
            h.launcher(data, "org.example.Backup", "Backup", r.program);
            file(config + "/org.example.Backup/settings", 10, "s");

            const auto plan = FileScanner::uninstallPlan(r.program, h.places);
            ASSERT_TRUE(plan);
            const QString launcher = data + "/applications/org.example.Backup.desktop";
            // The plan was asked for by program, yet the item it would remove is the launcher.
            EXPECT_EQ(plan->appPath, launcher);
            EXPECT_EQ(plan->residuals, QStringList{config + "/org.example.Backup"});
            EXPECT_EQ(FileScanner::uninstallPlan(launcher, h.places), plan);
            // The folder itself must yield no plan, or its other contents could be removed through
            // it.
            EXPECT_FALSE(FileScanner::uninstallPlan(folder, h.places));
            QStringList listed;
            for (const auto &a : FileScanner::installedApps(h.places))
                listed << a.path;
            EXPECT_TRUE(listed.contains(launcher));
            EXPECT_FALSE(listed.contains(folder));
            // The rows share one launcher id and differ in the program it starts, so both files
            // are cleared before the next row writes its own.
            QFile::remove(launcher);
            QFile::remove(r.program);
        });
}

TEST_F(InstalledApps, LeftoversAreDataNamedLikeAnApplicationThatNothingInstalledClaims)
{
    const QString config = h.places.paths.configHome;
    const QString cache = h.places.paths.cacheHome;
    file(data + "/org.gone.Notes/notes.db", 4000, "n");
    file(home + "/.var/app/org.gone.Flat/data.bin", 9000, "f");
    file(data + "/org.kept.Editor/state", 10, "k");     // installed
    file(cache + "/org.kept.Editor.Helper/x", 10, "k"); // below an installed id
    file(config + "/com.running.Tool/x", 10, "r");      // its application runs
    file(data + "/io.flatpak.Installed/x", 10, "p");    // an installed Flatpak
    // Only the case differs from the installed "org.example.Viewer", so ids have to be compared
    // without regard to case.
    file(config + "/org.example.viewer/x", 10, "v");    // claimed by the Viewer launcher's id
    file(data + "/ab.cd/x", 10, "s");                   // not shaped like an id
    file(data + "/com.apple.Thing/x", 10, "a");         // protected
    file(data + "/dev.ferrowick.Ferrowick/x", 10, "o"); // ours
    file(data + "/.org.hidden.App/x", 10, "h");
    // The directory under flatpak/app is what marks this id as installed; no launcher is written
    // for it.
    QDir().mkpath(h.system.path() + "/flatpak/app/io.flatpak.Installed");
    // The running program has no launcher here, so its id in the running list is all that protects
    // its data.
    h.places.running << FileScanner::Places::RunningApp{"com.running.Tool", "/opt/tool"};

    const auto found = FileScanner::leftovers(h.places);
    QStringList paths;
    for (const auto &l : found)
        paths << l.path;
    // Two of the folders above survive every exclusion, and the 9000-byte one comes before the
    // 4000-byte one.
    EXPECT_EQ(paths, (QStringList{home + "/.var/app/org.gone.Flat", data + "/org.gone.Notes"}));
    EXPECT_EQ(found[1].guessedBundleID, "org.gone.Notes");
    // A lower bound rather than an exact value, since the space allocated for a file can exceed
    // its length.
    EXPECT_GE(found[0].size, 9000u);
}

TEST_F(InstalledApps, NoDataFoldersMeanNoLeftovers)
{
    // The launchers written in SetUp lie under the data folder and go with it, so the scan finds
    // neither data nor installed applications.
    for (const QString &f : {h.places.paths.dataHome, h.places.paths.configHome, h.places.paths.cacheHome})
        QDir(f).removeRecursively();
    EXPECT_TRUE(FileScanner::leftovers(h.places).isEmpty());
}

TEST_F(InstalledApps, APlanHoldsTheAppItsDataItsLaunchersAndWhatStartsIt)
{
    const QString config = h.places.paths.configHome;
    const QString cache = h.places.paths.cacheHome;
    file(data + "/org.kept.Editor/state.db", 2000, "s");
    // The cache folder's name is the id followed by a dot and more, which counts as the
    // application's own data.
    file(cache + "/org.kept.Editor.Renderer/blob", 3000, "c");
    file(data + "/Editor/by-name", 1000, "n");   // by name, in a data folder
    file(config + "/Editor/settings", 100, "p"); // not a folder matched by name
    file(data + "/org.other.App/x", 10, "o");
    bytes(config + "/autostart/editor-tray.desktop",
          "[Desktop Entry]\nType=Application\nExec=" + (home + "/Applications/Editor/editor --tray").toUtf8() + "\n");
    bytes(h.userUnits() + "/editor-sync.service",
          "[Service]\nExecStart=" + (home + "/Applications/Editor/editor --sync").toUtf8() + "\n");
    // This unit starts another program, so it must stay out of the plan; matching every user unit
    // would remove it.
    bytes(h.userUnits() + "/unrelated.service", "[Service]\nExecStart=/usr/bin/true\n");

    const auto plan = FileScanner::uninstallPlan(home + "/Applications/Editor", h.places);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->name, "Editor");
    EXPECT_EQ(plan->bundleID, "org.kept.Editor");
    const QStringList agents{config + "/autostart/editor-tray.desktop", h.userUnits() + "/editor-sync.service"};
    EXPECT_EQ(plan->launchAgents, agents);
    // The startup items are listed a second time here, after the data and the launcher, so that
    // walking the residuals alone reaches everything besides the application.
    EXPECT_EQ(plan->residuals, (QStringList{cache + "/org.kept.Editor.Renderer", data + "/Editor",
                                            data + "/org.kept.Editor", data + "/applications/org.kept.Editor.desktop"} +
                                agents));
    // Each path says what it is, in the review's words.
    const QString launcher = data + "/applications/org.kept.Editor.desktop";
    EXPECT_EQ(plan->kinds, (QHash<QString, QString>{{home + "/Applications/Editor", "the application"},
                                                    {cache + "/org.kept.Editor.Renderer", "cache"},
                                                    {data + "/Editor", "data"},
                                                    {data + "/org.kept.Editor", "data"},
                                                    {launcher, "the launcher"},
                                                    {agents[0], "startup item"},
                                                    {agents[1], "startup item"}}));
    // Six residuals and the application itself make seven sizes.
    EXPECT_EQ(plan->sizes.size(), plan->residuals.size() + 1);
    quint64 sum = 0;
    // No path in this list lies inside another, so adding them up counts nothing twice.
    for (const QString &p : plan->residuals + QStringList{plan->appPath})
        sum += Trash::allocatedSize(p);
    EXPECT_EQ(plan->totalSize(), sum);
    // The launcher or the program lead to the same plan.
    EXPECT_EQ(FileScanner::uninstallPlan(data + "/applications/org.kept.Editor.desktop", h.places), plan);
    EXPECT_EQ(FileScanner::uninstallPlan(home + "/Applications/Editor/editor", h.places), plan);
}

TEST_F(InstalledApps, NamesTooShortOrSharedWithAnotherAppMatchNothing)
{
    h.program(home + "/Applications/Ed/ed");
    // "Ed" is too short to identify a folder by name, so data/Ed stays, while the full id still
    // claims its own folder.
    h.launcher(data, "org.short.Ed", "Ed", home + "/Applications/Ed/ed");
    file(data + "/Ed/x", 10, "e");
    file(data + "/org.short.Ed/x", 10, "e");
    const auto shortPlan = FileScanner::uninstallPlan(home + "/Applications/Ed", h.places);
    ASSERT_TRUE(shortPlan);
    EXPECT_FALSE(shortPlan->residuals.contains(data + "/Ed"));
    EXPECT_TRUE(shortPlan->residuals.contains(data + "/org.short.Ed"));

    // Another installed application whose program is called "Editor".
    h.program(home + "/Other/Editor");
    // This launcher is displayed as "Another" and shares only its program's file name with the
    // folder, which is enough to make "Editor" ambiguous.
    h.launcher(data, "org.another.Editor", "Another", home + "/Other/Editor");
    file(data + "/Editor/x", 10, "e");
    const auto plan = FileScanner::uninstallPlan(home + "/Applications/Editor", h.places);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->residuals.contains(data + "/Editor"));
}

// Folders the desktop's standards define, or that many programs share, are
// no one application's, whatever the application is called.
TEST_F(InstalledApps, ASharedFolderIsNeverAnApplicationsData)
{
    struct Row {
        const char *name;
        QString shared;
    };
    // Each shared folder's name equals the application's except for case, so a match by name that
    // ignores case would take it without a special rule.
    TestTable::forEach<Row>({{"Fonts", data + "/fonts"},
                             {"Applications", data + "/applications"},
                             {"Icons", data + "/icons"},
                             {"Thumbnails", h.places.paths.cacheHome + "/thumbnails"},
                             {"Flatpak", data + "/flatpak"}},
                            [&](const Row &row) {
                                const QString id = "org.example." + QString::fromLatin1(row.name);
                                h.program(home + "/Applications/" + row.name + "/run");
                                h.launcher(data, id, row.name, home + "/Applications/" + row.name + "/run");
                                // The folder has to exist with something in it; otherwise its
                                // absence from the plan would prove nothing.
                                file(row.shared + "/kept", 10, "k");
                                file(data + "/" + id + "/state", 10, "s");
                                const auto plan =
                                    FileScanner::uninstallPlan(home + "/Applications/" + row.name, h.places);
                                ASSERT_TRUE(plan);
                                EXPECT_FALSE(plan->residuals.contains(row.shared));
                                // Shows that the plan does look for data, so the line above cannot
                                // pass merely because nothing was found.
                                EXPECT_TRUE(plan->residuals.contains(data + "/" + id));
                            });
}

TEST_F(InstalledApps, ApplicationsTheUserDoesNotOwnHaveNoPlan)
{
    EXPECT_FALSE(FileScanner::uninstallPlan("/usr/bin/viewer", h.places));
    EXPECT_FALSE(FileScanner::uninstallPlan(h.systemData() + "/applications/org.example.Viewer.desktop", h.places));
    // The launcher that starts this program is the user's own, but the program is not, and the
    // program decides.
    EXPECT_FALSE(FileScanner::uninstallPlan("/usr/bin/xterm", h.places));
    EXPECT_FALSE(FileScanner::uninstallPlan(home + "/nothing", h.places));
}
