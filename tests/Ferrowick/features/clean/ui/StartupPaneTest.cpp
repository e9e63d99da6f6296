/*
 * Checks the pane that lists what starts at login or boot. The fixture's temporary folders hold
 * the desktop entries and units, and a stubbed systemctl says what is running, so the real
 * system's jobs stay out of the results. Files and stub are set up first, then the startup store
 * scans, and after settle() the pane's sections and rows are read. The last test needs no pane: it
 * calls the row's text functions directly.
 */
#include "Ferrowick/features/clean/ui/StartupPane.h"

#include "CleanPaneFixture.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using Mode = CleanSection::Mode;
using State = StartupPane::State;
using Scope = Core::LaunchItem::Scope;
using namespace FileTrees;

class StartupPaneTest : public CleanPaneFixture {
protected:
    QString trayEntry() const { return h.places.paths.configHome + "/autostart/com.x.Tray.desktop"; }
    // Writes one job for each of the three sections and reports only the tray entry as running.
    // Call it before the scan, which is what reads these files.
    void someJobs()
    {
        bytes(trayEntry(), "[Desktop Entry]\nType=Application\nName=Tray Clock\nExec=/opt/tray/tray\n");
        bytes(h.system.path() + "/etc/xdg/autostart/global.desktop",
              "[Desktop Entry]\nType=Application\nExec=g\nX-GNOME-Autostart-enabled=false\n");
        bytes(h.system.path() + "/lib/systemd/system/daemon.service",
              "[Service]\nExecStart=/usr/sbin/d\nRestart=always\n[Install]\nWantedBy=default.target\n");
        h.stubSystemctl("app-com.x.Tray@autostart.service loaded active running Tray\n");
    }
};

TEST_F(StartupPaneTest, BeforeAnyScanOnlyThePromptAndLoginItems)
{
    // An empty answer from systemctl means that no job is running.
    h.stubSystemctl("");
    StartupPane pane(stores->startup, stores->section, actions());
    EXPECT_EQ(pane.state(), State::prompt);
    EXPECT_EQ(pane.prompt()->title(), "See what starts on its own");
    EXPECT_TRUE(pane.rescanButton()->isHidden());
    pane.loginItemsButton()->click();
    EXPECT_EQ(opened, QStringList{h.places.paths.configHome + "/autostart"});
    // The folder passed on for opening has to exist, or the file manager would have nothing to
    // show.
    EXPECT_TRUE(QDir(opened[0]).exists());

    pane.prompt()->findChild<QPushButton *>("scan")->click();
    EXPECT_EQ(pane.state(), State::scanning);
    settle();
    // Nothing found: the list with its note, no sections, and Rescan.
    EXPECT_EQ(pane.state(), State::list);
    EXPECT_TRUE(pane.emptyNoteShown());
    EXPECT_TRUE(pane.sectionTitles().isEmpty());
    EXPECT_FALSE(pane.rescanButton()->isHidden());

    // A rescan keeps the list on show.
    pane.rescanButton()->click();
    EXPECT_EQ(pane.state(), State::list);
    settle();
}

TEST_F(StartupPaneTest, JobsAreGroupedByWhereTheyLiveAndOnlyTheUsersOwnCanBeRemoved)
{
    someJobs();
    StartupPane pane(stores->startup, stores->section, actions());
    stores->startup.scan();
    settle();
    ASSERT_EQ(pane.state(), State::list);
    EXPECT_EQ(pane.sectionTitles(), (QStringList{"Your Autostart Entries and User Services",
                                                 "All Users' Autostart Entries and Services", "System Services"}));
    // The table below indexes rows 0 to 2, so a wrong count must stop the test here.
    ASSERT_EQ(pane.rows().size(), 3);
    struct Row {
        const char *name;
        int row;
        QString title, subtitle, badge;
        bool running, disabled, removable;
    };
    TestTable::forEach<Row>(
        {
            // An autostart entry is listed by its Name=, one without by its file's name.
            {"user entry", 0, "Tray Clock", "/opt/tray/tray", "At login", true, false, true},
            {"global, disabled", 1, "global", "g", "At login", false, true, false},
            // A unit nothing enabled counts as disabled.
            {"daemon restarting", 2, "daemon.service", "/usr/sbin/d", "Restarts if quit", false, true, false},
        },
        [&](const Row &r) {
            StartupRow *row = pane.rows()[r.row];
            EXPECT_EQ(row->findChild<QLabel *>("title")->text(), r.title);
            EXPECT_EQ(row->findChild<QLabel *>("subtitle")->text(), r.subtitle);
            // Badge, running and disabled labels exist only on rows that need them, so a missing
            // label is a valid result and must not be dereferenced.
            auto *badge = row->findChild<QLabel *>("badge");
            EXPECT_EQ(badge ? badge->text() : QString(), r.badge);
            EXPECT_EQ(row->findChild<QLabel *>("running") != nullptr, r.running);
            EXPECT_EQ(row->findChild<QLabel *>("disabled") != nullptr, r.disabled);
            EXPECT_EQ(row->removeButton() != nullptr, r.removable);
        });

    pane.rows()[0]->revealButton()->click();
    EXPECT_EQ(revealed, QStringList{trayEntry()});
}

TEST_F(StartupPaneTest, RemovingAsksFirstAndCancelLeavesEverything)
{
    someJobs();
    StartupPane pane(stores->startup, stores->section, actions());
    stores->startup.scan();
    settle();

    // Holds the answer back in pendingAnswer, so the pane can be seen while its question is still
    // open.
    answerLater = true;
    pane.rows()[0]->removeButton()->click();
    ASSERT_EQ(questions.size(), 1);
    // The question names the job by its file name without .desktop, not by the "Tray Clock" shown
    // as the row's title.
    EXPECT_EQ(questions[0],
              (Confirmation{"Remove com.x.Tray?",
                            "The job stops now and won't start at login. If the app that installed it still exists, it "
                            "may add it back the next time it runs.",
                            "Stop and Move to Trash"}));
    ASSERT_TRUE(pane.removing());
    // A no must also end the removing state, or the pane would stay busy with a job nobody is
    // removing.
    pendingAnswer(false);
    EXPECT_FALSE(pane.removing());
    settle();
    EXPECT_TRUE(exists(trayEntry()));

    answerLater = false;
    pane.rows()[0]->removeButton()->click();
    // The removal finishes later, so the test waits for its result on the section before it looks
    // for the file.
    ASSERT_TRUE(waitUntil([&] { return stores->section.lastResult().has_value(); }));
    settle();
    EXPECT_FALSE(exists(trayEntry()));
    EXPECT_FALSE(pane.removing());
}

TEST(StartupRowText, AJobInsideAnApplicationFolderIsNamedForIt)
{
    Core::LaunchItem item;
    item.path = "/home/ann/.config/autostart/x.desktop";
    item.label = "com.foo.helper";
    item.program = "/opt/Foo.app/Contents/MacOS/helper";
    // The .app folder in the program's path gives both the title and the icon, and the label moves
    // down to the subtitle.
    EXPECT_EQ(StartupRow::title(item), "Foo");
    EXPECT_EQ(StartupRow::subtitle(item), "com.foo.helper");
    EXPECT_EQ(StartupRow::iconPath(item), "/opt/Foo.app");
    // Without a program the label becomes the title. The subtitle is then empty so that the label
    // is not shown twice, and the icon falls back to the entry's own file.
    item.program.reset();
    EXPECT_EQ(StartupRow::title(item), "com.foo.helper");
    EXPECT_EQ(StartupRow::subtitle(item), "");
    EXPECT_EQ(StartupRow::iconPath(item), item.path);
    // When both are set, restarting wins over starting at login.
    item.keepAlive = item.runAtLoad = true;
    EXPECT_EQ(StartupRow::startBadge(item), "Restarts if quit");
}
