#include "Platform/desktop/InstalledApps.h"

#include "Platform/support/FileTrees.h"
#include "Platform/support/PrivateMounts.h"
#include "common/Table.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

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
    // is made on disk when it lies in the home (and is not there yet).
    Launcher launcher(const QString &name, const QString &exec, const QString &tryExec = {})
    {
        Launcher l;
        l.id = "org.example." + QString(name).remove(u' ');
        l.name = name;
        l.file = paths.dataHome + "/applications/" + l.id + ".desktop";
        l.dataDir = paths.dataHome;
        l.executable = exec;
        l.programs = tryExec.isEmpty() ? QStringList{exec} : QStringList{tryExec, exec};
        l.shown = true;
        for (const QString &p : std::as_const(l.programs)) {
            if (p.startsWith(home + "/") && !QFileInfo::exists(p))
                program(p);
        }
        all << l;
        return l;
    }
    std::optional<QString> rootOf(const Launcher &l) const
    {
        return Platform::InstalledApps::appRoot(l, all, paths, ::getuid(), procRoot);
    }

    QTemporaryDir dir;
    QString home;
    Platform::Paths paths;
    QList<Launcher> all;
    QString procRoot = QStringLiteral("/proc");
};

} // namespace

// However few programs a folder holds and whatever lies beside them, a folder
// is an application's only by its form: no row here has one.
TEST_F(AppRoots, OrdinaryFoldersAreNeverAnApplicationsRoot)
{
    file(home + "/Documents/notes/archive.zip", 100, "a");
    file(home + "/Pictures/trip/IMG_0001.jpg", 100, "p");
    file(home + "/code/thesis-tool/.git/HEAD", 10, "r");
    link(home + "/Documents", home + "/lnk");
    QDir().mkpath(home + "/Documents/Notes");
    link(home + "/Documents", home + "/Applications"); // a link, not the folder of applications
    struct Row {
        const char *name;
        QString launcherName;
        QString exec;
        QString tryExec;
    };
    TestTable::forEach<Row>(
        {
            {"scripts folder", "Tool", home + "/scripts/tool1.sh", {}},
            {"a folder of documents", "Tool", home + "/Documents/notes/run.sh", {}},
            {"a download folder", "Tool", home + "/Downloads/tool/tool", {}},
            {"a project without markers", "Tool", home + "/work/analysis/analyse.py", {}},
            {"a project", "Tool", home + "/code/thesis-tool/run.sh", {}},
            {"bin folder in home", "Tool", home + "/bin/tool", {}},
            {"the user's bin", "Tool", home + "/.local/bin/tool", {}},
            {"home itself", "Tool", home + "/tool.sh", {}},
            {"folder directly in home named for it", "Tool", home + "/Tool/tool", {}},
            {"TryExec in a folder of photos", "Tool", home + "/.local/bin/photo-tool",
             home + "/Pictures/trip/resize.sh"},
            {"a program reached through a linked folder", "Letters", home + "/lnk/letters/print.sh", {}},
            {"a .mount_ folder that is no mount", "Tool", home + "/Documents/.mount_tool/run.sh", {}},
            {"~/Applications a link to documents", "Notes", home + "/Applications/Notes/notes", {}},
            {"the opt folder itself", "Tool", home + "/.local/opt/tool", {}},
            {"a folder under opt not named for it", "Tool", home + "/.local/opt/papers/tool", {}},
            {"named two folders down", "Tool", home + "/.local/opt/work/Tool/tool", {}},
            {"a system program", "Viewer", "/usr/bin/env", {}},
        },
        [&](const Row &r) {
            all.clear();
            const Launcher l = launcher(r.launcherName, r.exec, r.tryExec);
            EXPECT_EQ(rootOf(l), std::nullopt);
        });
}

TEST_F(AppRoots, APlaceThatHoldsTheApplicationAloneIsItsRoot)
{
    file(home + "/.local/opt/Grabber/lib/core.so", 100, "c");
    appImage(home + "/Downloads/Paint-1.0.AppImage");
    appImage(home + "/.local/bin/nvim"); // an AppImage by its contents, whatever its name
    program(home + "/.local/opt/sketch-2.1/bin/sketch");
    link(home + "/.local/opt/sketch-2.1/bin/sketch", home + "/bin/sketch");
    struct Row {
        const char *name;
        QString launcherName;
        QString exec;
        QString root;
    };
    TestTable::forEach<Row>(
        {
            {"named with a version", "Sketch", home + "/.local/opt/sketch-2.1/bin/sketch",
             home + "/.local/opt/sketch-2.1"},
            {"reached through a link", "Sketch", home + "/bin/sketch", home + "/.local/opt/sketch-2.1"},
            {"named under Applications", "Notes", home + "/Applications/Notes/notes-bin", home + "/Applications/Notes"},
            {"named by its id", "Grab It", home + "/.local/opt/GrabIt/grab", home + "/.local/opt/GrabIt"},
            {"AppImage", "Paint", home + "/Downloads/Paint-1.0.AppImage", home + "/Downloads/Paint-1.0.AppImage"},
            {"AppImage without the name", "Neovim", home + "/.local/bin/nvim", home + "/.local/bin/nvim"},
        },
        [&](const Row &r) {
            all.clear();
            const Launcher l = launcher(r.launcherName, r.exec);
            EXPECT_EQ(rootOf(l), r.root);
        });
}

TEST_F(AppRoots, AFolderWithAnotherApplicationsProgramIsNoOnesRoot)
{
    const Launcher grab = launcher("Grabber", home + "/Applications/Grabber/grab");
    launcher("Grabber safe mode", home + "/Applications/Grabber/grab"); // the same program: the same application
    EXPECT_EQ(rootOf(grab), home + "/Applications/Grabber");

    // Another application's program, even when it is not marked executable.
    launcher("Convert", home + "/Applications/Grabber/plugins/convert.sh");
    chmod(home + "/Applications/Grabber/plugins/convert.sh", 0644);
    EXPECT_EQ(rootOf(grab), std::nullopt);
}

// A program running from an AppImage's mount belongs to the AppImage it came
// from, as the process running it says; nothing when the folder is no mount.
TEST_F(AppRoots, AProgramInAnAppImagesMountHasTheAppImageForItsRoot)
{
    PrivateMounts mounts;
    if (!mounts.usable())
        GTEST_SKIP() << "mounting is not permitted here";
    const QString image = home + "/Apps/Paint.AppImage";
    appImage(image);
    const QString mount = home + "/run/.mount_PaintX1";
    ASSERT_TRUE(mounts.tmpfs(mount));
    program(mount + "/usr/bin/paint");
    // A process table with one process of this user running from the mount.
    QTemporaryDir proc;
    const QString pid = proc.path() + "/4321";
    const QByteArray uid = QByteArray::number(::getuid());
    bytes(pid + "/stat", "4321 (paint) S 1 4321 4321 0 -1 4194304 0 0 0 0 1 1 0 0 20 0 1 0 500 1000 10 "
                         "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 2 0 0 0 0 0\n");
    bytes(pid + "/status", "Name:\tpaint\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n");
    bytes(pid + "/environ", QByteArray("HOME=/x\0", 8) + "APPIMAGE=" + QFile::encodeName(image) + '\0');
    link(mount + "/usr/bin/paint", pid + "/exe");
    procRoot = proc.path();

    const Launcher paint = launcher("Paint", mount + "/usr/bin/paint");
    EXPECT_EQ(rootOf(paint), image);

    // The process names a file that is no AppImage: nothing.
    file(home + "/Documents/report.pdf", 10, "r");
    bytes(pid + "/environ", "APPIMAGE=" + QFile::encodeName(home + "/Documents/report.pdf") + '\0');
    EXPECT_EQ(rootOf(paint), std::nullopt);
}
