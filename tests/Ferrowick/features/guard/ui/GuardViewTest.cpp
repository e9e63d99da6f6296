/*
 * Checks the Guard page, its app picker and its add-rule sheet from both sides: the tests click
 * widgets and read the store, or change the store and read the widgets. The view keeps no rules of
 * its own; an edit goes to the store, and the rows are then read again from the view. App names
 * come from a small catalog made here, except in the last test, which reads real desktop entries
 * from a temporary home. The fixture records which apps were closed and opened, so meeting mode
 * can be followed without touching real ones.
 */
#include "Ferrowick/features/guard/ui/GuardView.h"
#include "Ferrowick/features/guard/ui/AddRuleSheet.h"
#include "Ferrowick/features/guard/ui/AppPickerList.h"
#include "Ferrowick/features/guard/ui/GuardFeature.h"
#include "Ferrowick/features/guard/ui/Stepper.h"
#include "Ferrowick/ui/ToggleSwitch.h"
#include "GuardFixture.h"
#include "common/TempHome.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using Core::QuitRule;

namespace {

// Knows three installed apps; other ids give nullopt, which makes the widgets fall back to the id.
// "Web.app" has its suffix so that the dropping of it can be tested. The running list is copied
// into the lambda, so it stays valid after the call and is the same each time it is asked for.
AppCatalog catalog(QList<RunningApplication> running = {})
{
    AppCatalog c;
    c.find = [](const QString &id) -> std::optional<AppCatalog::App> {
        if (id == "org.example.Chat")
            return AppCatalog::App{"/opt/chat", "Chat"};
        if (id == "org.example.Web")
            return AppCatalog::App{"/opt/web", "Web.app"};
        if (id == "org.example.Mail")
            return AppCatalog::App{"/opt/mail", "Mail"};
        return std::nullopt;
    };
    c.running = [running] { return running; };
    c.ownBundleID = "dev.ferrowick.Ferrowick";
    return c;
}

// The apps share pid 1, which does no harm because the picker tells them apart by bundle id.
RunningApplication running(const QString &id) { return GuardFixture::app(1, id); }

} // namespace

TEST(GuardView, LeakRowsHighestRateFirstNamedByRecordOrApp)
{
    GuardFixture f;
    // The view is made before the store is filled, so the rows below can only come from its
    // following the store's changes.
    GuardView view(*f.store, catalog());
    EXPECT_TRUE(view.leakRowTexts().isEmpty());
    f.store->setAppNames({{"org.example.Web", "Browser"}});
    // Given out of order: 3e9, 2.5e9 and 2e9 must come out as Chat, some-tool, Web. Web has both a
    // recorded name and a catalog name, and the recorded one wins; some-tool has neither.
    f.store->setLeaking({{"org.example.Web", 2e9}, {"org.example.Chat", 3e9}, {"some-tool", 2.5e9}});
    const QStringList rows = view.leakRowTexts();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith("Chat is growing about "));      // installed app's name
    EXPECT_TRUE(rows[1].startsWith("some-tool is growing about ")); // the key itself
    EXPECT_TRUE(rows[2].startsWith("Browser is growing about "));   // the recorded name
    EXPECT_TRUE(rows[0].endsWith(" per hour"));
    f.store->setLeaking({});
    EXPECT_TRUE(view.leakRowTexts().isEmpty());
}

TEST(GuardView, SwitchesAndOrphanPickerWriteTheStore)
{
    GuardFixture f;
    f.store->setAutoQuitOrphansMinutes(60);
    GuardView view(*f.store, catalog());
    EXPECT_EQ(view.orphanPicker()->currentText(), "1 hour");
    view.orphanPicker()->setCurrentIndex(0);
    // Setting the index in code doesn't emit `activated`, which Qt keeps for a user's choice, so
    // the test emits it to stand for one. The first entry stores 0 minutes.
    emit view.orphanPicker()->activated(0);
    EXPECT_EQ(f.store->autoQuitOrphansMinutes(), 0);
    EXPECT_TRUE(view.pressureToggle()->isChecked());
    view.pressureToggle()->click();
    EXPECT_FALSE(f.store->pressureAlerts());
    view.leakToggle()->click();
    EXPECT_FALSE(f.store->leakAlerts());
}

TEST(GuardView, StepperEditsTheFirstEqualRuleWithinBounds)
{
    GuardFixture f;
    f.store->setQuitRules(
        {{"org.example.Chat", "Chat", 30}, {"org.example.Chat", "Chat", 30}, {"org.example.Mail", "Mail", 5}});
    GuardView view(*f.store, catalog());
    ASSERT_EQ(view.ruleRowCount(), 3);
    EXPECT_EQ(view.ruleStepper(0)->text(), "after 30 min unused");
    // A row finds its rule by value, not by position. Rows 0 and 1 hold equal rules, so the search
    // stops at the first: it goes from 30 to 35 and the second stays at 30.
    view.ruleStepper(1)->upButton()->click(); // the second row edits the first equal rule
    EXPECT_EQ(f.store->quitRules(), (QList<QuitRule>{{"org.example.Chat", "Chat", 35},
                                                     {"org.example.Chat", "Chat", 30},
                                                     {"org.example.Mail", "Mail", 5}}));
    // Persisted at once: the stored list holds the new minutes.
    EXPECT_EQ(Core::decodeQuitRules(f.defaults.value(GuardStore::quitRulesKey).toByteArray()).rules[0].minutes, 35);
    // 5 is the floor, 480 the ceiling.
    Stepper *mail = view.ruleStepper(2);
    EXPECT_FALSE(mail->downButton()->isEnabled());
    // Replacing the list changes the rows, so the stepper is fetched again below instead of using
    // `mail`.
    f.store->setQuitRules({{"org.example.Mail", "Mail", 480}});
    EXPECT_FALSE(view.ruleStepper(0)->upButton()->isEnabled());
    view.ruleStepper(0)->downButton()->click();
    // One step down from the ceiling: 480 - 5 = 475.
    EXPECT_EQ(f.store->quitRules()[0].minutes, 475);
}

TEST(GuardView, RemoveTakesEveryEqualRuleOnly)
{
    GuardFixture f;
    // Equality takes in the minutes: removing the first row takes both rules of 30 and leaves the
    // one of 60, though all three name the same app.
    f.store->setQuitRules(
        {{"org.example.Chat", "Chat", 30}, {"org.example.Chat", "Chat", 60}, {"org.example.Chat", "Chat", 30}});
    GuardView view(*f.store, catalog());
    QToolButton *remove = view.ruleRemoveButton(0);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), "Remove Rule");
    EXPECT_EQ(remove->accessibleName(), "Remove Chat");
    remove->click();
    EXPECT_EQ(f.store->quitRules(), (QList<QuitRule>{{"org.example.Chat", "Chat", 60}}));
    EXPECT_EQ(view.ruleRowCount(), 1);
    // The button is fetched anew, as the earlier one belonged to a row that has been removed.
    view.ruleRemoveButton(0)->click();
    EXPECT_EQ(view.ruleRowCount(), 0);
}

TEST(GuardView, MeetingModeToggleAndCaption)
{
    GuardFixture f;
    f.store->setMeetingApps({"org.example.Chat"});
    f.running = {GuardFixture::app(7, "org.example.Chat", false, "/opt/chat")};
    GuardView view(*f.store, catalog());
    EXPECT_EQ(view.meetingCaption()->text(),
              "Quits the apps below to free memory for a call, and reopens them afterwards.");
    // One click turns the mode on, closes the running meeting app (pid 7) and changes the caption.
    view.meetingToggle()->click();
    EXPECT_TRUE(f.store->meetingActive());
    EXPECT_EQ(f.terminated, QList<qint32>{7});
    EXPECT_EQ(view.meetingCaption()->text(), "On. Turn off to reopen the apps it closed.");
    // The palette's command reads the state when it runs.
    const auto commands = guardPaletteCommands(*f.store);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].title, "End Meeting Mode");
    EXPECT_EQ(commands[0].subtitle, "1 app");
    commands[0].perform();
    EXPECT_FALSE(f.store->meetingActive());
    // The command acts on the store alone; the switch in the view has to follow, and the closed
    // app is opened again by its path.
    EXPECT_FALSE(view.meetingToggle()->isChecked());
    EXPECT_EQ(f.opened, QStringList{"/opt/chat"});
}

TEST(GuardView, SaysWhyRulesArePausedWithoutAnActivitySource)
{
    for (bool known : {true, false}) {
        GuardFixture f;
        f.activity = known;
        GuardView view(*f.store, catalog());
        // A child widget reports itself visible only once its window is shown, so without this the
        // note would read as hidden in both rounds.
        view.show();
        EXPECT_EQ(view.activityNote()->isVisible(), !known);
    }
}

TEST(AppPickerList, ChosenFirstThenRunningAppsOnce)
{
    // Web runs twice, Chat is also chosen, and the application itself is running. The result keeps
    // the chosen ids first in their own order, then adds Web once and leaves the application's own
    // id out.
    const QList<RunningApplication> apps{running("org.example.Web"), running("dev.ferrowick.Ferrowick"),
                                         running("org.example.Chat"), running("org.example.Web")};
    EXPECT_EQ(AppPickerList::bundleIDs({"org.example.Gone", "org.example.Chat"}, apps, "dev.ferrowick.Ferrowick"),
              (QStringList{"org.example.Gone", "org.example.Chat", "org.example.Web"}));

    QStringList chosen{"org.example.Gone"};
    // The list reads and writes `chosen` through the two lambdas, which hold it by reference, so
    // `chosen` is declared first and outlives the list.
    AppPickerList list({[&] { return chosen; }, [&](const QStringList &ids) { chosen = ids; }}, catalog(apps));
    EXPECT_EQ(list.rowName("org.example.Web"), "Web"); // ".app" dropped
    EXPECT_EQ(list.rowName("org.example.Gone"), "org.example.Gone");
    ASSERT_TRUE(list.toggle("org.example.Gone")->isChecked());
    list.toggle("org.example.Gone")->click(); // a chosen app that is not running can be unticked
    EXPECT_TRUE(chosen.isEmpty());
    list.toggle("org.example.Chat")->click();
    list.toggle("org.example.Web")->click();
    // The order is that of the ticks: Chat was ticked first although Web comes first among the
    // running apps.
    EXPECT_EQ(chosen, (QStringList{"org.example.Chat", "org.example.Web"}));
}

TEST(AddRuleSheet, AddsOneRulePerTickedAppInTickOrder)
{
    GuardFixture f;
    // Mail already has a rule of 10 minutes. It is ticked below as well, to show that an existing
    // rule is neither doubled nor changed.
    f.store->setQuitRules({{"org.example.Mail", "Mail", 10}});
    const QList<RunningApplication> apps{running("org.example.Web"), running("org.example.Chat"),
                                         running("org.example.Mail"), running("org.example.Unknown")};
    AddRuleSheet sheet(*f.store, catalog(apps));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Return); // nothing ticked: nothing happens
    EXPECT_EQ(f.store->quitRules().size(), 1);
    EXPECT_EQ(sheet.stepper()->text(), "Quit after 30 minutes in the background");
    for (const char *id : {"org.example.Unknown", "org.example.Mail", "org.example.Web", "org.example.Chat"})
        sheet.picker()->toggle(id)->click();
    // Three steps of 5 take the sheet from 30 to 45 minutes, and that one value goes to every rule
    // it adds.
    for (int i = 0; i < 3; ++i)
        sheet.stepper()->upButton()->click();
    EXPECT_EQ(sheet.minutes(), 45);
    ASSERT_TRUE(sheet.addButton()->isEnabled());
    sheet.addButton()->click();
    // New rules follow the old one in tick order, not in the order of the running apps. Unknown
    // has no catalog entry, so its id serves as its name, and Web is stored without ".app".
    EXPECT_EQ(f.store->quitRules(), (QList<QuitRule>{{"org.example.Mail", "Mail", 10},
                                                     {"org.example.Unknown", "org.example.Unknown", 45},
                                                     {"org.example.Web", "Web", 45},
                                                     {"org.example.Chat", "Chat", 45}}));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(AddRuleSheet, EachOpeningStartsEmptyAndCancelChangesNothing)
{
    GuardFixture f;
    GuardView view(*f.store, catalog({running("org.example.Chat")}));
    view.addAppButton()->click();
    ASSERT_TRUE(view.sheet());
    EXPECT_TRUE(view.addingRule);
    // Both the ticks and the minutes (30 to 35) are changed before cancelling, so a sheet that
    // carried either over would show below.
    view.sheet()->picker()->toggle("org.example.Chat")->click();
    view.sheet()->stepper()->upButton()->click();
    view.sheet()->cancelButton()->click();
    EXPECT_FALSE(view.addingRule);
    EXPECT_TRUE(f.store->quitRules().isEmpty());
    // The closed sheet goes away only once the event loop has run, so the test waits for that
    // before it opens the next one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.sheet(); }, 10000));
    view.addAppButton()->click();
    ASSERT_TRUE(view.sheet());
    EXPECT_TRUE(view.sheet()->picked().isEmpty());
    // Back at the default of 30, not the 35 left in the cancelled sheet.
    EXPECT_EQ(view.sheet()->minutes(), 30);
    view.sheet()->reject();
}

// Desktop entries installed or edited while the page shows reach the
// meeting list without a restart: a new entry names its app, an entry
// rewritten in place renames it.
TEST(GuardView, TheMeetingListFollowsDesktopEntriesChangedWhileRunning)
{
    TempHome home;
    const QString apps = home.dataHome() + "/applications";
    // Returns nothing because a failed ASSERT leaves by a plain return; it ends this lambda and
    // not the whole test. The file is closed when `f` goes out of scope, so the entry is complete
    // once the call returns.
    auto write = [&](const QString &file, const QString &name) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Desktop Entry]\nType=Application\nExec=/bin/true\nName=" + name + "\n").toUtf8());
    };
    write(apps + "/org.example.Chat.desktop", "Chat");
    GuardFixture f;
    // The Chat entry is already on disk when the index is loaded, so it has its name from the
    // start. Following the folders is what brings in the later changes.
    Workspace workspace(Platform::DesktopApps::Index::load({home.dataHome()}, {}));
    workspace.followApplicationFolders({home.dataHome()}, {});
    // A desktop entry in a subfolder takes the folder's name into its id, joined by a dash:
    // vendor/org.example.Mail.desktop is "vendor-org.example.Mail".
    f.store->setMeetingApps({"org.example.Chat", "vendor-org.example.Mail"});
    GuardView view(*f.store, AppCatalog::of(workspace));
    auto names = [&] {
        QStringList out;
        // Looks the labels up at each call by their object name, so rows made again after a change
        // are read and no old pointer is kept.
        for (const QLabel *l : view.meetingPicker()->findChildren<QLabel *>("name"))
            out << l->text();
        return out;
    };
    // Mail has no entry yet, so its row shows the bare id.
    ASSERT_EQ(names(), QStringList({"Chat", "vendor-org.example.Mail"}));

    write(apps + "/vendor/org.example.Mail.desktop", "Mail"); // a folder of its own, made now
    // The change is noticed through the event loop, which this wait keeps running; the names are
    // polled for up to 10 s, and the last ones seen go into the failure message.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return names() == QStringList({"Chat", "Mail"});
        },
        10000))
        << names().join(", ").toStdString();
    write(apps + "/org.example.Chat.desktop", "Team Chat");
    // The id is unchanged and only the name inside the file differs, so a list that looked just
    // for added or removed files would still say "Chat".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return names() == QStringList({"Team Chat", "Mail"});
        },
        10000))
        << names().join(", ").toStdString();
}
