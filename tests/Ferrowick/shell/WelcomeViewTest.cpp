/*
 * Drives the welcome sheet through its steps, its permission row, its login toggle and its texts.
 * A Desktop plays the system: the view asks it whether notifications work, sends requests to it,
 * keeps the onboarding flag in its temporary settings file and hands it delayed work, which waits
 * until a test calls runPending(). Whether the sheet is up lives in the shared window state, so
 * the tests about closing raise that flag first and read it back afterwards. The last two tests
 * change settings of the shared model and put them back.
 */
#include "Ferrowick/shell/WelcomeView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Platform/desktop/Symbols.h"
#include "Platform/session/UserDefaults.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The desktop as the sheet sees it, under the test's control.
struct Desktop {
    // Must stay above defaults: members are built in this order and the settings path is taken
    // from dir. On the way out the order is reversed, so the directory goes last.
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.path() + "/Ferrowick.conf"};
    // Read through a callback at every query, so a test can flip it midway and the view's next
    // read sees the new value.
    bool serverRunning = false;
    int requests = 0;
    // The delays are recorded, not waited for, which lets a test check the requested time without
    // spending it.
    QList<int> delays;
    QList<std::function<void()>> pending;

    // The callbacks capture this and env points at defaults, so the Desktop has to outlive the
    // view and stay where it is. The tests declare it before the view for that reason.
    WelcomeView::Environment environment()
    {
        WelcomeView::Environment env;
        env.notificationsAuthorized = [this] { return serverRunning; };
        env.requestNotifications = [this] { ++requests; };
        env.schedule = [this](int ms, std::function<void()> work) {
            delays << ms;
            pending << std::move(work);
        };
        env.defaults = &defaults;
        return env;
    }
    void runPending()
    {
        // The list is emptied before anything runs. Work that schedules more work then appends to
        // the new list, for the next call, and does not disturb the loop.
        const auto work = std::exchange(pending, {});
        for (const auto &w : work)
            w();
    }
};

// Shown on its step (the other steps' widgets are hidden with their page).
bool shown(const QWidget *w, const QWidget *) { return !w->isHidden(); }

} // namespace

TEST(WelcomeView, StepsMoveWithContinueBackAndReturnAndFinishOnTheLast)
{
    AppModel &model = freshSharedModel();
    sharedWindowState().setWelcomeShown(true);
    Desktop desktop;
    WelcomeSheet sheet(model, sharedWindowState(), desktop.environment(), nullptr);
    WelcomeView &view = *sheet.view();
    sheet.show();
    EXPECT_EQ(view.size(), QSize(WelcomeView::sheetWidth, WelcomeView::sheetHeight));

    EXPECT_EQ(view.step(), 0);
    EXPECT_EQ(view.highlightedDot(), 0);
    EXPECT_FALSE(shown(view.backButton(), &view));
    EXPECT_EQ(view.primaryButton()->text(), "Continue");

    // The key goes to the sheet, not to the button, so Return has to trigger the primary button
    // wherever the focus is.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(view.step(), 1);
    EXPECT_TRUE(shown(view.backButton(), &view));
    EXPECT_EQ(view.primaryButton()->text(), "Continue");
    view.backButton()->click();
    EXPECT_EQ(view.step(), 0);
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(view.step(), 2);
    EXPECT_EQ(view.highlightedDot(), 2);
    EXPECT_EQ(view.primaryButton()->text(), "Get Started");
    // Reaching the last step is not finishing: the flag is still unwritten and the sheet still up
    // until the next Return.
    EXPECT_FALSE(desktop.defaults.contains("onboardingDone"));
    EXPECT_TRUE(sharedWindowState().welcomeShown());

    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(desktop.defaults.boolValue("onboardingDone"), true);
    EXPECT_FALSE(sharedWindowState().welcomeShown());
    EXPECT_EQ(desktop.requests, 0); // finishing asks for nothing
}

TEST(WelcomeView, DismissingOtherwiseHidesTheSheetButLeavesOnboardingUndone)
{
    AppModel &model = freshSharedModel();
    sharedWindowState().setWelcomeShown(true);
    Desktop desktop;
    WelcomeSheet sheet(model, sharedWindowState(), desktop.environment(), nullptr);
    sheet.show();
    // Closes the sheet without finishing. As the flag stays unwritten, a WindowState built on
    // these defaults would start with the welcome shown again.
    sheet.reject();
    EXPECT_FALSE(sharedWindowState().welcomeShown());
    EXPECT_FALSE(desktop.defaults.contains("onboardingDone"));
}

TEST(WelcomeView, AuthorizedAndProvisionalCountAsGranted)
{
    using S = WelcomeView::NotificationStatus;
    struct Row {
        S status;
        bool granted;
    };
    // The Desktop answers just yes or no, which the permission test below sees as authorized or
    // notDetermined. The other three values are covered here alone.
    TestTable::forEach<Row>({{S::notDetermined, false},
                             {S::denied, false},
                             {S::authorized, true},
                             {S::provisional, true},
                             {S::ephemeral, false}},
                            [](const Row &r) { EXPECT_EQ(WelcomeView::isGranted(r.status), r.granted); });
}

TEST(WelcomeView, PermissionRowsFollowTheDesktopWhenShownAndAfterAsking)
{
    AppModel &model = freshSharedModel();
    Desktop desktop;
    desktop.serverRunning = true;
    {
        WelcomeView view(model, sharedWindowState(), desktop.environment());
        view.show(); // read when shown
        EXPECT_EQ(view.notifications(), WelcomeView::NotificationStatus::authorized);
        EXPECT_TRUE(shown(view.notificationsOn(), &view));
        EXPECT_FALSE(shown(view.notificationsTurnOn(), &view));
    }

    desktop.serverRunning = false;
    WelcomeView view(model, sharedWindowState(), desktop.environment());
    view.show();
    EXPECT_EQ(view.notifications(), WelcomeView::NotificationStatus::notDetermined);
    EXPECT_FALSE(shown(view.notificationsOn(), &view));
    ASSERT_TRUE(shown(view.notificationsTurnOn(), &view));
    EXPECT_FALSE(shown(view.notificationsNote(), &view)); // nothing asked yet

    view.notificationsTurnOn()->click();
    EXPECT_EQ(desktop.requests, 1);
    // The braces make a list of one element holding the delay; round brackets would make a list of
    // that many zeros. Equality also proves that one click schedules one refresh.
    EXPECT_EQ(desktop.delays, QList<int>{WelcomeView::refreshAfterRequestMs});
    // No notification server when the second comes: "Turn On…" stays, to try
    // again once one runs, and the row says why nothing happened.
    desktop.runPending();
    EXPECT_TRUE(shown(view.notificationsTurnOn(), &view));
    ASSERT_TRUE(shown(view.notificationsNote(), &view));
    EXPECT_EQ(view.notificationsNote()->text(), WelcomeView::noNotificationServerText());

    // Coming back to the application reads again.
    desktop.serverRunning = true;
    // Emitted by hand, so the test does not depend on the window manager giving the focus back.
    // The new read must swap the button for the "On" label and also clear the note left by the
    // failed request.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(shown(view.notificationsOn(), &view));
    EXPECT_FALSE(shown(view.notificationsTurnOn(), &view));
    EXPECT_FALSE(shown(view.notificationsNote(), &view));
}

// The sheet speaks of this computer, its tray and Ctrl shortcuts.
TEST(WelcomeView, TextsUseTheDesktopsOwnWords)
{
    AppModel &model = freshSharedModel();
    Desktop desktop;
    WelcomeView view(model, sharedWindowState(), desktop.environment());
    EXPECT_EQ(WelcomeView::paletteTip(), "Press Ctrl+K anywhere in Ferrowick to search and run any action.");
    QStringList texts;
    // findChildren also returns hidden widgets, so the labels of the other steps are collected
    // without stepping through them.
    for (const QLabel *label : view.findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Keeps your computer fast while you build."));
    EXPECT_TRUE(texts.contains(WelcomeView::paletteTip()));
    EXPECT_TRUE(texts.contains("Ferrowick keeps running in the system tray when you close this window."));
    for (const QString &text : texts) {
        // This is a case-sensitive substring search, so an innocent word such as "Machine" in a
        // label would fail it too. fromUtf8 is needed because the second entry is not ASCII.
        for (const char *word : {"Mac", "\u2318", "menu bar", "Dock", "Finder"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString();
    }
}

// The system has no full-disk-access gate, so the sheet neither offers one
// nor shows the command-key symbol beside the Ctrl shortcut.
TEST(WelcomeView, OffersNothingTheSystemDoesNotHave)
{
    AppModel &model = freshSharedModel();
    Desktop desktop;
    WelcomeView view(model, sharedWindowState(), desktop.environment());
    QStringList texts, symbols;
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        texts << label->text();
        // Labels without the property return an invalid QVariant and are skipped, so the list
        // holds symbol names only.
        if (const QVariant symbol = label->property("symbol"); symbol.isValid())
            symbols << symbol.toString();
    }
    for (const QString &text : texts) {
        EXPECT_FALSE(text.contains("Full Disk Access")) << text.toStdString();
        EXPECT_FALSE(text.contains("Safari")) << text.toStdString();
    }
    // count() compares whole strings, so longer texts that contain "On" do not add to it. The
    // label is found although the view is not shown and no server runs.
    EXPECT_EQ(texts.count("On"), 1); // the notifications row's alone
    // One permission row: the text above it speaks of one, not of two.
    EXPECT_TRUE(
        texts.contains("Notifications are optional. Ferrowick works without them and tells you when they are needed."));
    for (const QString &text : texts)
        EXPECT_FALSE(text.startsWith("Both")) << text.toStdString();
    EXPECT_FALSE(symbols.contains("lock.shield"));
    EXPECT_FALSE(symbols.contains("command"));
    EXPECT_TRUE(symbols.contains("keyboard"));
    // The label carries only a name, so the name must also lead to a resource for the picture to
    // appear.
    EXPECT_TRUE(Platform::Symbols::resourcePath("keyboard").has_value());
}

TEST(WelcomeView, ScheduledRefreshOutlivingTheSheetDoesNothing)
{
    AppModel &model = freshSharedModel();
    Desktop desktop;
    {
        WelcomeView view(model, sharedWindowState(), desktop.environment());
        view.show();
        // Leaves one refresh in desktop.pending, which lives outside this block and so survives
        // the view.
        view.notificationsTurnOn()->click();
    }
    desktop.runPending(); // must not touch the destroyed view
    EXPECT_EQ(desktop.requests, 1);
}

TEST(WelcomeView, LoginToggleShowsWhatTheSettingsReadBack)
{
    AppModel &model = freshSharedModel();
    Desktop desktop;
    WelcomeView view(model, sharedWindowState(), desktop.environment());
    AppSettings &settings = model.settings();
    // Kept because the click changes the shared model's setting, which later tests would otherwise
    // inherit.
    const bool before = settings.launchAtLogin();
    view.openAtLoginToggle()->click();
    EXPECT_EQ(view.openAtLoginToggle()->isChecked(), settings.launchAtLogin());
    EXPECT_NE(settings.launchAtLogin(), before);
    // The error label has to be visible exactly when the settings report an error, whichever way
    // the change went.
    EXPECT_EQ(shown(view.loginErrorLabel(), &view), settings.loginError().has_value());
    // Restores the value through the settings, not the toggle, which also proves that the toggle
    // follows a change made elsewhere.
    settings.setLaunchAtLogin(before);
    EXPECT_EQ(view.openAtLoginToggle()->isChecked(), before);
}

TEST(WelcomeView, TheMainWindowPresentsAFreshSheetWhileWelcomeIsShown)
{
    AppModel &model = freshSharedModel();
    MainWindow window(model, sharedWindowState());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.welcomeSheet(), nullptr);

    // No events are processed before the next check, so the window has to create the sheet within
    // this call.
    sharedWindowState().setWelcomeShown(true); // "Show Welcome…"
    ASSERT_NE(window.welcomeSheet(), nullptr);
    EXPECT_EQ(window.welcomeSheet()->view()->step(), 0);
    // Moves this sheet on to step 1, so that step 0 after the reopening below proves a new sheet
    // and not the old one shown again.
    window.welcomeSheet()->view()->primaryButton()->click();
    EXPECT_EQ(window.welcomeSheet()->view()->step(), 1);

    sharedWindowState().setWelcomeShown(false);
    EXPECT_EQ(window.welcomeSheet(), nullptr);
    sharedWindowState().setWelcomeShown(true);
    ASSERT_NE(window.welcomeSheet(), nullptr);
    EXPECT_EQ(window.welcomeSheet()->view()->step(), 0);

    window.welcomeSheet()->view()->finish();
    EXPECT_EQ(window.welcomeSheet(), nullptr);
    Platform::UserDefaults &defaults = *model.environment().defaults;
    EXPECT_EQ(defaults.boolValue("onboardingDone"), true);
    // This sheet wrote to the shared model's defaults, not to a Desktop, so the flag is removed
    // for the tests that follow.
    defaults.remove("onboardingDone");
    QCoreApplication::processEvents();
}
