/*
 * Checks uninstalling from the list of applications to the move into the Trash. The pane lists
 * what the uninstaller store found; a click, a drop or a direct call makes the store plan a
 * removal, and the pane then shows that plan for review until it is confirmed or cancelled.
 * Planning and moving finish later, so tests wait on the store and then process events before they
 * read the pane. Which programs count as running is set through the fixture's runningIDs.
 */
#include "Ferrowick/features/clean/ui/UninstallPane.h"

#include "CleanPaneFixture.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using Mode = CleanSection::Mode;
using namespace FileTrees;

class UninstallPaneTest : public CleanPaneFixture {
protected:
    void SetUp() override
    {
        // Must come first, as it prepares the temporary home that the paths below are built from.
        CleanPaneFixture::SetUp();
        data = h.places.paths.dataHome;
        editor = h.path() + "/Applications/Editor";
        h.program(editor + "/editor", 20000);
        h.launcher(data, "org.kept.Editor", "Editor", editor + "/editor");
        // The folder bears the launcher's id, org.kept.Editor, which ties it to the application as
        // leftover data.
        file(data + "/org.kept.Editor/state", 5000, "s");
        // Smaller than Editor but before it by name, so sorting by name and by size gives opposite
        // orders.
        appImage(h.path() + "/Apps/Alpha.AppImage", 1000);
        h.launcher(data, "alpha", "alpha", h.path() + "/Apps/Alpha.AppImage");
    }
    QStringList shownNames(const AppList &list)
    {
        QStringList out;
        for (const auto &a : list.model()->apps())
            out << a.name;
        return out;
    }
    QString data, editor;
};

TEST(UninstallPaneText, DropsCountsAndAgentNotes)
{
    auto url = [](const QString &p) { return QUrl::fromLocalFile(p); };
    // The first launcher or AppImage wins, and other files before it are passed over.
    EXPECT_EQ(UninstallPane::droppedApp({url("/tmp/notes.txt"), url("/opt/Foo.desktop"), url("/b/Bar.AppImage")}),
              "/opt/Foo.desktop");
    EXPECT_EQ(UninstallPane::droppedApp({url("/b/Bar.AppImage")}), "/b/Bar.AppImage");
    // Endings are matched by exact case, and a web address is refused whatever it ends in.
    EXPECT_EQ(UninstallPane::droppedApp({url("/opt/Foo.DESKTOP"), url("/b/bar.appimage")}), std::nullopt);
    EXPECT_EQ(UninstallPane::droppedApp({QUrl("https://example.org/x.desktop")}), std::nullopt);

    FileScanner::UninstallPlan plan;
    // The application itself always counts as one, so an empty plan gives 1 and two leftovers give
    // 3.
    EXPECT_EQ(UninstallPane::countSentence(plan), "1 item moves to the Trash.");
    plan.residuals = {"/a", "/b"};
    EXPECT_EQ(UninstallPane::countSentence(plan), "3 items move to the Trash.");
    EXPECT_EQ(UninstallPane::agentNote(1), "1 background agent will be unloaded first.");
    EXPECT_EQ(UninstallPane::agentNote(3), "3 background agents will be unloaded first.");

    EXPECT_EQ(AppList::noMatchTitle("xyz"), "No apps match “xyz”");
    // Spaces count as a search and are quoted as typed; an empty query gets the general message.
    EXPECT_EQ(AppList::noMatchTitle("  "), "No apps match “  ”");
    EXPECT_EQ(AppList::noMatchTitle(""), "No applications found");
}

TEST_F(UninstallPaneTest, TheListLoadsOnFirstLookAndFollowsSearchAndSort)
{
    UninstallPane pane(stores->uninstaller, stores->section, actions());
    AppList *list = pane.appList();
    // Before the pane is first shown nothing has been loaded, so it shows progress and no count.
    EXPECT_TRUE(list->showsProgress());
    EXPECT_EQ(list->progressText(), "Scanning your applications…");
    EXPECT_TRUE(list->countLabel()->isHidden());
    pane.show();
    // The store may have the applications before the pane shows them, so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.apps().has_value() && list->showsList(); }));
    settle();
    // Sorted by name without regard to case; otherwise the capital E would put Editor first.
    EXPECT_EQ(shownNames(*list), (QStringList{"alpha", "Editor"}));
    EXPECT_EQ(list->countLabel()->text(), "2 apps");

    QTest::keyClicks(list->searchField(), "xyz");
    EXPECT_EQ(stores->uninstaller.appQuery(), "xyz");
    EXPECT_FALSE(list->showsList());
    EXPECT_EQ(list->emptyView()->title(), "No apps match “xyz”");
    // The count stays that of all applications, not of those matching the search.
    EXPECT_EQ(list->countLabel()->text(), "2 apps");
    list->searchField()->clear();
    // Set on the store as well, so the sort check starts from an empty query however the field
    // reports being cleared.
    stores->uninstaller.setAppQuery("");

    list->sortPicker()->segment("size")->click();
    EXPECT_TRUE(stores->uninstaller.appsBySize());
    EXPECT_EQ(shownNames(*list), (QStringList{"Editor", "alpha"}));
}

TEST_F(UninstallPaneTest, OneAppIsCountedAsOne)
{
    // The AppImage file stays, but without its launcher it is not listed.
    ASSERT_TRUE(QFile::remove(data + "/applications/alpha.desktop"));
    UninstallPane pane(stores->uninstaller, stores->section, actions());
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.apps().has_value() && pane.appList()->showsList(); }));
    settle();
    EXPECT_EQ(pane.appList()->countLabel()->text(), "1 app");
}

TEST_F(UninstallPaneTest, AClickedAppIsReviewedThenConfirmedOrCancelled)
{
    UninstallPane pane(stores->uninstaller, stores->section, actions());
    pane.resize(800, 600);
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.apps().has_value() && pane.appList()->showsList(); }));
    settle();
    QListView *view = pane.appList()->listView();
    // Row 1 is Editor in the order by name.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_EQ(stores->section.busy(), Mode::uninstall);
    EXPECT_EQ(pane.appList()->progressText(), "Finding leftovers…");
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    QApplication::processEvents();
    ASSERT_TRUE(pane.reviewing());
    // The application is its whole folder, though the launcher names the editor program inside it.
    // With the data folder and the launcher that makes the 3 items in the questions below.
    EXPECT_EQ(pane.reviewRows(), (QStringList{"~/Applications/Editor", "~/.local/share/org.kept.Editor",
                                              "~/.local/share/applications/org.kept.Editor.desktop"}));
    EXPECT_EQ(pane.reviewKinds(), (QStringList{"the application", "data", "the launcher"}));
    EXPECT_EQ(pane.agentNoteText(), "");
    EXPECT_EQ(pane.mainButton()->text(), "Uninstall Editor");
    EXPECT_TRUE(pane.runningLabel()->isHidden());

    // Running: the quit wording; after a time-out, the forced one.
    runningIDs << "org.kept.Editor";
    EXPECT_EQ(pane.mainButtonTitle(), "Quit & Uninstall");
    EXPECT_EQ(pane.confirmation(),
              (Confirmation{"Uninstall Editor?", "Editor is open and will be quit first. 3 items move to the Trash.",
                            "Quit & Move to Trash"}));
    stores->uninstaller.setQuitTimedOut(true);
    // The button shows an ampersand, not a mnemonic.
    EXPECT_EQ(pane.mainButton()->text(), "Force Quit && Uninstall");
    EXPECT_EQ(pane.confirmation(),
              (Confirmation{"Uninstall Editor?",
                            "Editor is force quit — unsaved changes will be lost. 3 items move to the Trash.",
                            "Force Quit & Move to Trash"}));

    // Cancel goes back to the list and forgets the time-out.
    pane.cancelButton()->click();
    EXPECT_FALSE(pane.reviewing());
    EXPECT_FALSE(stores->uninstaller.quitTimedOut());
    EXPECT_FALSE(stores->uninstaller.plan());

    // Confirmed: the application and its leftovers go to the Trash.
    runningIDs.clear();
    stores->uninstaller.planUninstall(editor);
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    QApplication::processEvents();
    answerYes = false;
    pane.mainButton()->click();
    // A no keeps the plan, so the review stays open and the button can be pressed again.
    EXPECT_TRUE(stores->uninstaller.plan().has_value());
    answerYes = true;
    pane.mainButton()->click();
    EXPECT_EQ(questions.last(), (Confirmation{"Uninstall Editor?", "3 items move to the Trash.", "Move to Trash"}));
    ASSERT_TRUE(waitUntil([&] { return !stores->section.busy() && stores->section.lastResult().has_value(); }));
    EXPECT_FALSE(exists(editor));
    EXPECT_FALSE(pane.reviewing());
}

TEST_F(UninstallPaneTest, ADroppedLauncherIsPlannedAndAnythingElseRefused)
{
    UninstallPane pane(stores->uninstaller, stores->section, actions());
    pane.resize(600, 400);
    // Sends the enter event first, as a real drag does, and returns whether the drop was accepted.
    // The mime data must outlive both events, which only point to it. The pane lights up for any
    // files; whether they are suitable is decided on the drop.
    auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&pane, &enter);
        EXPECT_TRUE(pane.targeted());
        QDropEvent event(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&pane, &event);
        EXPECT_FALSE(pane.targeted());
        return event.isAccepted();
    };
    EXPECT_FALSE(drop({QUrl::fromLocalFile(h.path() + "/notes.txt")}));
    EXPECT_FALSE(stores->section.busy());
    EXPECT_TRUE(drop({QUrl::fromLocalFile(h.path() + "/notes.txt"),
                      QUrl::fromLocalFile(data + "/applications/org.kept.Editor.desktop")}));
    EXPECT_EQ(stores->section.busy(), Mode::uninstall);
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    // The plan names the application's folder behind the launcher, not the dropped launcher file.
    EXPECT_EQ(stores->uninstaller.plan()->appPath, editor);
}

// A Flatpak application is removed by Flatpak: the review says how, offers no
// button that would move anything, and nothing moves.
TEST_F(UninstallPaneTest, AFlatpakApplicationIsReviewedWithItsOwnToolAndNothingMoves)
{
    const QString flat = data + "/applications/org.example.Flat.desktop";
    h.launcher(data, "org.example.Flat", "Flat", "/usr/bin/flatpak run --branch=stable org.example.Flat",
               "X-Flatpak=org.example.Flat\n");
    file(h.path() + "/.var/app/org.example.Flat/data.db", 10, "d");
    UninstallPane pane(stores->uninstaller, stores->section, actions());
    pane.resize(800, 600);
    pane.show();
    stores->uninstaller.planUninstall(flat);
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    QApplication::processEvents();
    ASSERT_TRUE(pane.reviewing());
    EXPECT_EQ(stores->uninstaller.plan()->removeCommand, "flatpak uninstall org.example.Flat");
    EXPECT_EQ(pane.packagedNoteText(), "Flat was installed with Flatpak, which removes it with its data: run "
                                       "“flatpak uninstall org.example.Flat” in a terminal. Nothing is moved to the "
                                       "Trash.");
    EXPECT_TRUE(pane.reviewRows().isEmpty());
    EXPECT_TRUE(pane.mainButton()->isHidden());
    // Called on the store directly, since the button is hidden: the store itself must refuse too.
    // No result is expected to wait for, so drain() runs whatever might be pending.
    stores->uninstaller.uninstall(true);
    drain();
    EXPECT_TRUE(exists(flat));
    EXPECT_TRUE(exists(h.path() + "/.var/app/org.example.Flat/data.db"));
    EXPECT_TRUE(questions.isEmpty());
}

// A review shows the plan under review and nothing of one looked at before.
TEST_F(UninstallPaneTest, ANewReviewKeepsNothingOfThePreviousOne)
{
    UninstallPane pane(stores->uninstaller, stores->section, actions());
    pane.resize(800, 600);
    pane.show();
    stores->uninstaller.planUninstall(editor);
    ASSERT_TRUE(waitUntil([&] { return stores->uninstaller.plan().has_value(); }));
    QApplication::processEvents();
    stores->uninstaller.cancelPlan();
    stores->uninstaller.planUninstall(h.path() + "/Apps/Alpha.AppImage");
    // Checking the name as well makes sure that the plan awaited is alpha's and not Editor's.
    ASSERT_TRUE(waitUntil(
        [&] { return stores->uninstaller.plan().has_value() && stores->uninstaller.plan()->name == "alpha"; }));
    QApplication::processEvents();
    QStringList shown;
    for (const QLabel *label : pane.findChildren<QLabel *>()) {
        // Labels hidden inside the pane may keep old text; what counts is what would be seen when
        // the pane is shown.
        if (label->isVisibleTo(&pane))
            shown << label->text();
    }
    // Proves that labels were collected at all, as the loop below would pass on an empty list.
    EXPECT_TRUE(shown.contains("~/Apps/Alpha.AppImage"));
    for (const QString &text : shown)
        EXPECT_FALSE(text.contains("Editor")) << qPrintable(text);
}
