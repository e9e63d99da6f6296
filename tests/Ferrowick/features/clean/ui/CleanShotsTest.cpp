// Pictures of every clean tool on a generated home, for a person to look at,
// not checks: run by hand on a real display server, such as (one command)
//   FERROWICK_SHOTS_DIR=/tmp/shots xvfb-run -a -s '-screen 0 1440x900x24'
//     env QT_QPA_PLATFORM=xcb ./FerrowickTests --gtest_also_run_disabled_tests
//     --gtest_filter='CleanShots.*'
// FERROWICK_SHOTS_DARK=1 takes them in the dark scheme.
#include "Ferrowick/features/clean/ui/CleanView.h"

#include "CleanPaneFixture.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/support/FileTrees.h"
#include "Shots.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using Mode = CleanSection::Mode;
using namespace FileTrees;

class CleanShots : public CleanPaneFixture {
protected:
    // Fills one home that serves every tool at once, so some files count twice: the 650 MiB image
    // in Downloads is both a large file and an old download. It must run before the view is built,
    // since the caches are measured from what is on disk by then.
    void generateHome()
    {
        // The 64-bit type is needed: 2300 * MiB is 2,411,724,800, which does not fit in a 32-bit
        // int.
        constexpr qint64 MiB = 1048576;
        const QString home = h.path(), cache = h.places.paths.cacheHome, data = h.places.paths.dataHome;
        // Caches of several tools.
        file(home + "/.npm/_cacache/content-v2/a", 3 * MiB, "npm");
        file(home + "/.npm/_cacache/index-v5/b", 200000, "idx");
        file(cache + "/pip/wheels/w.whl", 2 * MiB, "pip");
        file(cache + "/go-build/00/x", 5 * MiB, "go");
        file(home + "/.cargo/registry/cache/index/c.crate", MiB, "crate");
        file(cache + "/google-chrome/Default/Cache/data_0", 4 * MiB, "chrome");
        // A cache folder that exists but holds nothing, next to the filled ones.
        QDir().mkpath(cache + "/yarn");
        // Large files (sparse: their length is what the list shows).
        file(home + "/Videos/holiday-2025.mkv", 2300 * MiB);
        file(home + "/Projects/vm/disk.qcow2", 900 * MiB);
        file(home + "/Downloads/debian-12.iso", 650 * MiB);
        file(home + "/Music/archive.flac.tar", 140 * MiB);
        // Duplicates.
        for (int i = 1; i <= 3; ++i) {
            // Gives IMG_4001 to IMG_4003. Equal length and equal seed make them copies of one
            // another, and the dates one day apart make IMG_4001 the oldest.
            const QString a = home + QStringLiteral("/Pictures/trip/IMG_%1.jpg").arg(4000 + i);
            file(a, 4 * MiB, "photo");
            modified(a, 1690000000 + i * 86400);
        }
        for (const QString &p : {home + "/Documents/report.pdf", home + "/Downloads/report(1).pdf"}) {
            file(p, 2 * MiB, "report");
            // The copy marked (1) gets the later date, so the one in Documents is the older of the
            // pair.
            modified(p, p.contains("(1)") ? 1700000000 : 1690000000);
        }
        // Old downloads.
        for (const char *name : {"setup-tool.tar.gz", "slides.key", "invoice-0423.pdf"}) {
            const QString p = home + "/Downloads/" + name;
            file(p, 300000, "dl");
            modified(p, now.secondsSince1970 - 200 * 86400);
        }
        // Dates the image written among the large files above. This has to come after that write,
        // which would otherwise set the time anew.
        modified(home + "/Downloads/debian-12.iso", now.secondsSince1970 - 400 * 86400);
        // Leftovers of a removed application.
        file(data + "/org.gone.Notes/notes.db", 800000, "n");
        file(h.places.paths.configHome + "/org.gone.Notes/settings.ini", 4000, "s");
        file(cache + "/org.gone.Notes/thumbs/t", 1200000, "t");
        // Startup entries.
        bytes(h.places.paths.configHome + "/autostart/org.example.Tray.desktop",
              "[Desktop Entry]\nType=Application\nName=Tray\nExec=/opt/tray/tray --hidden\n");
        bytes(h.userUnits() + "/syncd.service",
              "[Service]\nExecStart=/usr/bin/syncd\nRestart=always\n[Install]\nWantedBy=default.target\n");
        bytes(h.system.path() + "/etc/xdg/autostart/im-launch.desktop",
              "[Desktop Entry]\nType=Application\nExec=sh -c 'im-launch'\nX-GNOME-Autostart-enabled=false\n");
        bytes(h.system.path() + "/lib/systemd/system/backupd.service",
              "[Service]\nExecStart=/usr/sbin/backupd\n[Install]\nWantedBy=multi-user.target\n");
        // Only the two user entries are reported as running. The first line uses the unit name
        // systemd gives to an autostart desktop file, which is how it relates to
        // org.example.Tray.desktop; backupd is left out.
        h.stubSystemctl("app-org.example.Tray@autostart.service loaded active running Tray\n"
                        "syncd.service loaded active running Sync\n");
        // Applications the user owns.
        appImage(home + "/Applications/Krita.AppImage", 40 * MiB);
        h.launcher(data, "krita-appimage", "Krita", home + "/Applications/Krita.AppImage", "X-AppImage-Version=5.2\n");
        // The program has a folder to itself, and the data, cache and config folders below are
        // named after its launcher's id, so an uninstall plan has files in several places to show.
        h.program(home + "/.local/opt/Zed/zed", 80 * MiB);
        h.launcher(data, "dev.zed.Zed", "Zed", home + "/.local/opt/Zed/zed");
        file(data + "/dev.zed.Zed/db/0.sqlite", 3 * MiB, "z");
        file(cache + "/dev.zed.Zed/x", MiB, "z");
        file(h.places.paths.configHome + "/dev.zed.Zed/settings.json", 4000, "s");
        // A script among the user's notes, and a Flatpak application.
        h.program(home + "/Documents/notes/sync-notes.sh");
        // The script shares its folder with this note, so that folder is not the application's
        // alone.
        file(home + "/Documents/notes/ideas.md", 9000, "n");
        h.launcher(data, "org.example.NoteSync", "Note Sync", home + "/Documents/notes/sync-notes.sh");
        file(h.places.paths.configHome + "/org.example.NoteSync/sync.ini", 2000, "s");
        // The launcher starts flatpak and not a file of the user's, so the test below plans this
        // application by the path of its desktop file.
        h.launcher(data, "org.example.Flat", "Flat Paint", "/usr/bin/flatpak run org.example.Flat",
                   "X-Flatpak=org.example.Flat\n");
    }

    // Brings the view up to date and saves its whole window as a PNG. Events are processed before
    // and after settling, so that changes already queued and those that settling brings both reach
    // the widgets before the grab. The folder must exist, as saving does not create it. A failed
    // save ends only this helper: the test is marked as failed but goes on to the next picture.
    void shoot(CleanView &view, const QString &dir, const QString &name)
    {
        QApplication::processEvents();
        settle();
        QApplication::processEvents();
        view.repaint();
        ASSERT_TRUE(view.window()->grab().save(dir + "/" + name + ".png")) << qPrintable(name);
    }
};

// One view and one set of stores are carried through all the stages, so each stage starts from
// what the earlier ones left. The numbers in the file names keep the pictures in the order of the
// tools.
TEST_F(CleanShots, DISABLED_EveryTool)
{
    const QString dir = qEnvironmentVariable("FERROWICK_SHOTS_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    // Applied before the view exists, so the widgets are built in the chosen scheme. An unset
    // variable reads as empty and gives the light one.
    Theme::applyPalette(*qobject_cast<QApplication *>(QCoreApplication::instance()),
                        qEnvironmentVariable("FERROWICK_SHOTS_DARK") == "1");
    generateHome();
    running << app(4242, "google-chrome", "Google Chrome");
    CleanActions a = actions();
    // The view is told that nothing is running, whatever is asked, and this answer does not look
    // at the list filled above.
    a.isRunning = [](const QString &) { return false; };
    CleanView view(*stores, a);
    view.resize(1200, 780);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return stores->caches.measuring().isEmpty(); }));
    stores->caches.setSelectedCaches({"npm", "go"});
    shoot(view, dir, "1-caches");

    // The desktop's own confirmation, as the pages ask it.
    bool answered = false;
    // The real dialog is wanted here, so this uses the system actions and not the fixture's. The
    // call returns while the box is still open, which lets the lines below photograph and close
    // it. The callback only notes that an answer came, so nothing is moved.
    CleanActions::system().confirm(
        &view,
        {"Move 8.2 MB of caches to the Trash?", "Tools rebuild these the next time they need them.", "Move to Trash"},
        [&](bool) { answered = true; });
    // Gives the window system time to show and paint the box. It is a window of its own, so the
    // picture is taken of the whole screen and not through shoot().
    QTest::qWait(300);
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/1-caches-confirmation.png"));
    // The box is not handed back by the call, so it is looked up among the top-level windows.
    // Rejecting it must still reach the callback, as checked below.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->reject();
    QTest::qWait(100);
    EXPECT_TRUE(answered);

    for (auto [mode, name] : {std::pair{Mode::large, "2-large-files"}, std::pair{Mode::duplicates, "3-duplicates"},
                              std::pair{Mode::downloads, "4-old-downloads"}, std::pair{Mode::leftovers, "5-leftovers"},
                              std::pair{Mode::startup, "6-startup"}}) {
        stores->section.setMode(mode);
        // An item's age counts from when it arrived (its change time, which
        // no test can set back): look from a year on.
        if (mode == Mode::downloads)
            now = now.addingTimeInterval(365 * 86400.0);
        if (mode == Mode::large)
            shoot(view, dir, "2-large-files-prompt");
        // Choosing a mode does not start these tools, so the scan is asked for. The clock was
        // moved before this call so that the downloads scan sees it, and it is not moved back: the
        // later stages run a year on too.
        stores->scanner(mode)->scan();
        if (mode == Mode::large)
            shoot(view, dir, "2-large-files-scanning");
        ASSERT_TRUE(waitUntil([&] { return !stores->section.busy(); }));
        if (mode == Mode::large)
            stores->large.setSelectedFiles({h.path() + "/Videos/holiday-2025.mkv"});
        shoot(view, dir, name);
    }
    stores->section.setMode(Mode::storage);
    // Storage needs no scan call: choosing the mode is enough. Not loading alone could hold before
    // the load begins, hence the check for items too.
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return !stores->storage.items().isEmpty() && !stores->storage.loading();
    }));
    shoot(view, dir, "7-storage-map");
    stores->storage.load(h.path() + "/Downloads");
    // Items would be no sign here, as they could still be those of the home folder.
    ASSERT_TRUE(waitUntil([&] { return !stores->storage.loading(); }));
    shoot(view, dir, "7-storage-map-downloads");

    stores->section.setMode(Mode::uninstall);
    // The list of applications is absent, not empty, until it has been gathered, so having a value
    // is what marks it as ready.
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return stores->uninstaller.apps().has_value() && !stores->section.busy();
    }));
    shoot(view, dir, "8-uninstaller");
    stores->uninstaller.planUninstall(h.path() + "/.local/opt/Zed/zed");
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    shoot(view, dir, "8-uninstaller-plan");
    Shots::screen("8-uninstaller-plan-screen");
    // The plan is dropped before the next is asked for. Otherwise the wait for a plan would be met
    // at once by the old one and the picture would show the wrong application.
    stores->uninstaller.cancelPlan();
    stores->uninstaller.planUninstall(h.path() + "/Documents/notes/sync-notes.sh");
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    shoot(view, dir, "8-uninstaller-plan-launcher");
    stores->uninstaller.cancelPlan();
    stores->uninstaller.planUninstall(h.places.paths.dataHome + "/applications/org.example.Flat.desktop");
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    shoot(view, dir, "8-uninstaller-plan-flatpak");
    stores->uninstaller.cancelPlan();

    stores->section.setMode(Mode::leftovers);
    // The rows are those found by the leftovers scan in the loop above; no new scan is made.
    // Choosing the mode has also cleared any earlier result, so the wait below is for this move.
    stores->leftovers.setSelectedFiles({h.places.paths.dataHome + "/org.gone.Notes"});
    // Must be set before the move, which asks for confirmation through the fixture's actions.
    answerYes = true;
    stores->leftovers.trashSelected({{h.places.paths.dataHome + "/org.gone.Notes", 800000}});
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    shoot(view, dir, "9-banner-after-move");
}
