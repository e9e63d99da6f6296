#include "Platform/desktop/InstalledApps.h"

#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QTemporaryDir>

using namespace FileTrees;
using Platform::InstalledApps::Launcher;

namespace {

// A home with the places programs are found in, and launchers for them.
class AppRoots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        home = dir.path();
        paths.home = home;
        paths.dataHome = home + "/.local/share";
        paths.configHome = home + "/.config";
        paths.cacheHome = home + "/.cache";
        paths.stateHome = home + "/.local/state";
    }

    void program(const QString &path)
    {
        file(path, 10, "#!/bin/sh\n");
        chmod(path, 0755);
    }

    // A launcher of `exec`, with `tryExec` when given; every program it names
    // is made on disk when it lies in the home.
    Launcher launcher(const QString &name, const QString &exec, const QString &tryExec = {})
    {
        Launcher l;
        l.id = "org.example." + QString(name).remove(u' ');
        l.name = name;
        l.file = paths.dataHome + "/applications/" + l.id + ".desktop";
        l.dataDir = paths.dataHome;
        l.executable = tryExec.isEmpty() ? exec : tryExec;
        l.programs = tryExec.isEmpty() ? QStringList{exec} : QStringList{tryExec, exec};
        l.shown = true;
        for (const QString &p : std::as_const(l.programs)) {
            if (p.startsWith(home + "/"))
                program(p);
        }
        all << l;
        return l;
    }

    QTemporaryDir dir;
    QString home;
    Platform::Paths paths;
    QList<Launcher> all;
};

} // namespace

TEST_F(AppRoots, OrdinaryFoldersAreNeverAnApplicationsRoot)
{
    // Each folder here holds nothing but the launcher's program and plain
    // files, yet none of them is the application's own.
    file(home + "/scripts/backup.tar.gz", 100, "a");
    file(home + "/code/thesis-tool/.git/HEAD", 10, "r");
    file(home + "/code/site/package.json", 10, "{}");
    struct Row {
        const char *name;
        QString exec;
    };
    TestTable::forEach<Row>(
        {
            {"scripts folder", home + "/scripts/tool1.sh"},
            {"work folder", home + "/work/report.sh"},
            {"bin folder in home", home + "/bin/tool"},
            {"the user's bin", home + "/.local/bin/tool"},
            {"home itself", home + "/tool.sh"},
            {"folder directly in home", home + "/Editor/editor"},
            {"project folder", home + "/code/thesis-tool/run.sh"},
            {"inside a project", home + "/code/site/tools/launch.sh"},
            {"data home", home + "/.local/share/tool"},
            {"the opt folder itself", home + "/.local/opt/tool"},
            {"the applications folder itself", home + "/Applications/tool.sh"},
        },
        [&](const Row &r) {
            all.clear();
            const Launcher l = launcher("Tool", r.exec);
            EXPECT_EQ(Platform::InstalledApps::appRoot(l, all, paths), std::nullopt);
        });
}

TEST_F(AppRoots, APlaceThatHoldsTheApplicationAloneIsItsRoot)
{
    file(home + "/tools/Grabber/lib/core.so", 100, "c"); // not a program
    file(home + "/tools/Grabber/share/icon.png", 100, "i");
    struct Row {
        const char *name;
        QString launcherName;
        QString exec;
        QString tryExec;
        QString root;
    };
    TestTable::forEach<Row>(
        {
            {"named under /opt", "Editor", "/opt/Editor/bin/editor", {}, "/opt/Editor"},
            {"named below a vendor under /opt", "Viewer", "/opt/vendor/viewer/viewer", {}, "/opt/vendor/viewer"},
            {"named with a version",
             "Sketch",
             home + "/.local/opt/sketch-2.1/bin/sketch",
             {},
             home + "/.local/opt/sketch-2.1"},
            {"named under Applications",
             "Notes",
             home + "/Applications/Notes/notes-bin",
             {},
             home + "/Applications/Notes"},
            {"AppImage", "Paint", home + "/Downloads/Paint-1.0.AppImage", {}, home + "/Downloads/Paint-1.0.AppImage"},
            {"only its programs", "Grabber", home + "/tools/Grabber/grab", {}, home + "/tools/Grabber"},
            {"TryExec and Exec both its own", "Mail", home + "/tools/Mail/mail-wrapper", home + "/tools/Mail/mail",
             home + "/tools/Mail"},
            {"snap", "Code", "/snap/code/123/usr/share/code/code", {}, "/snap/code"},
        },
        [&](const Row &r) {
            all.clear();
            const Launcher l = launcher(r.launcherName, r.exec, r.tryExec);
            EXPECT_EQ(Platform::InstalledApps::appRoot(l, all, paths), r.root);
        });
}

TEST_F(AppRoots, AFolderWithAProgramNoLauncherOfTheAppStartsIsNotItsRoot)
{
    const Launcher grab = launcher("Grabber", home + "/tools/Grabber/grab");
    launcher("Grabber safe mode", home + "/tools/Grabber/grab"); // the same program: the same application
    EXPECT_EQ(Platform::InstalledApps::appRoot(grab, all, paths), home + "/tools/Grabber");

    program(home + "/tools/Grabber/plugins/convert.sh");
    EXPECT_EQ(Platform::InstalledApps::appRoot(grab, all, paths), std::nullopt);

    // Another application's program, even when it is not marked executable.
    const Launcher one = launcher("One", home + "/tools/Pair/one");
    const Launcher two = launcher("Two", home + "/tools/Pair/two");
    chmod(home + "/tools/Pair/two", 0644);
    EXPECT_EQ(Platform::InstalledApps::appRoot(one, all, paths), std::nullopt);
    const Launcher editor = launcher("Editor", "/opt/Editor/editor");
    launcher("Editor helper", "/opt/Editor/helper");
    EXPECT_EQ(Platform::InstalledApps::appRoot(editor, all, paths), std::nullopt);
}
