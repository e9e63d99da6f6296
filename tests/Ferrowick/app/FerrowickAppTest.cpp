#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/app/MenuBarView.h"
#include "Ferrowick/app/UpdateController.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/SettingsView.h"
#include "Ferrowick/shell/WelcomeView.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

namespace {
void closeAndRelease(MainWindowController &windows)
{
    QPointer<QWidget> window = windows.hostWindow();
    if (!window)
        return;
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull() && windows.hostWindow() == nullptr; }, 5000));
}
} // namespace

TEST(FerrowickApp, WindowsBuiltAfterItIsGoneDoNotCallBackIntoIt)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows(model, sharedWindowState());
    {
        FerrowickApp app(model, sharedWindowState(), windows);
        windows.show();
        ASSERT_NE(windows.hostWindow(), nullptr);
        EXPECT_NE(windows.hostWindow()->findChild<QMenuBar *>(), nullptr);
        closeAndRelease(windows);
    }
    // The controller lives on and may build another window.
    windows.show();
    ASSERT_NE(windows.hostWindow(), nullptr);
    EXPECT_EQ(windows.hostWindow()->findChild<QMenuBar *>(), nullptr);
    closeAndRelease(windows);
}

// "Check for Updates…" comes right after "About Ferrowick" in the
// application menu; the About item says what is installed.
TEST(FerrowickApp, ApplicationMenuStartsWithAboutThenUpdates)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows(model, sharedWindowState());
    FerrowickApp app(model, sharedWindowState(), windows);
    std::unique_ptr<QMenuBar> bar(app.makeMenuBar());
    const QList<QAction *> menus = bar->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.first()->text(), "Ferrowick");
    const QList<QAction *> items = menus.first()->menu()->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], app.aboutAction());
    EXPECT_EQ(items[0]->text(), "About Ferrowick");
    EXPECT_EQ(items[1]->text(), QString::fromUtf8("Check for Updates…"));

    app.aboutAction()->trigger();
    QMessageBox *about = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<QMessageBox *>(w); candidate && candidate->isVisible())
            about = candidate;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Ferrowick");
    EXPECT_TRUE(about->text().startsWith("Ferrowick "));
    // Room for its title twice over, beside the icon and buttons of a title
    // bar: a window manager cut "About Ferrowick" to "About …rowick".
    QFont bold = about->font();
    bold.setBold(true);
    EXPECT_GE(about->width(), 2 * QFontMetrics(bold).horizontalAdvance(about->windowTitle()));
    about->close();
}

// A click on the tray icon shows the main window, brings it forward when
// another window is in front of it, and closes it when it is in front. A
// double click arrives as a click and then its second press: it acts once.
TEST(FerrowickApp, AClickOnTheTrayIconShowsTheWindowOrClosesItWhenInFront)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows(model, sharedWindowState());
    FerrowickApp app(model, sharedWindowState(), windows);
    QSystemTrayIcon *tray = app.menuBarExtra()->trayIcon();
    const auto click = [&](QSystemTrayIcon::ActivationReason reason) {
        emit tray->activated(reason);
        QApplication::processEvents();
    };

    click(QSystemTrayIcon::Trigger);
    QPointer<QWidget> window = windows.hostWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    click(QSystemTrayIcon::Context); // the menu's press
    click(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(windows.hostWindow(), window);

    click(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull() && !windows.hostWindow(); }));

    click(QSystemTrayIcon::Trigger);
    click(QSystemTrayIcon::DoubleClick);
    window = windows.hostWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Behind another window it is brought forward, not closed.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    click(QSystemTrayIcon::Trigger);
    EXPECT_EQ(windows.hostWindow(), window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    closeAndRelease(windows);
}

// Without a tray nothing would be left to reach the application by once
// its window is gone: closing the window quits. The tray is followed while
// the application runs, and so are the words that tell what closing does.
TEST(FerrowickApp, WithoutATrayClosingTheWindowQuits)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows(model, sharedWindowState());
    FerrowickApp app(model, sharedWindowState(), windows);
    QSignalSpy quits(app.quitAction(), &QAction::triggered);
    app.showSettings();
    auto *settings = qobject_cast<SettingsView *>(app.settingsWindow());
    ASSERT_NE(settings, nullptr);
    WelcomeView welcome(model, sharedWindowState(),
                        {[] { return false; }, [] {}, [](int, std::function<void()>) {}, model.environment().defaults});

    struct Row {
        const char *name;
        bool tray;
        int quits;
        QString note, closing;
    };
    const QString keeps = "Ferrowick keeps running in the system tray when its window is closed.";
    const QString quitsNote = "This desktop has no system tray, so Ferrowick quits when its window is closed.";
    TestTable::forEach<Row>(
        {{"a tray", true, 0, keeps, "Ferrowick keeps running in the system tray when you close this window."},
         {"the tray went away", false, 1, quitsNote,
          "This desktop has no system tray, so closing this window quits Ferrowick."},
         {"a tray came back", true, 1, keeps,
          "Ferrowick keeps running in the system tray when you close this window."}},
        [&](const Row &row) {
            sharedWindowState().setTrayAvailable(row.tray);
            EXPECT_EQ(settings->general()->noteLabel()->text(), row.note);
            ASSERT_NE(welcome.closingNote(), nullptr);
            EXPECT_EQ(welcome.closingNote()->text(), row.closing);
            windows.show();
            closeAndRelease(windows);
            EXPECT_EQ(quits.count(), row.quits);
        });
    settings->close();
}

// "Check for Updates…" says how this copy is updated: a copy that
// scripts/run installed into ~/.local is not the package manager's.
TEST(UpdateController, SaysHowTheInstalledCopyIsUpdated)
{
    struct Row {
        const char *name;
        QString folder, home;
        QString details;
    };
    const QString packages = "Updates come through your system's package manager.";
    const QString local = "This copy was built from its source tree and installed into ~/.local. To update it, bring "
                          "the source tree up to date (for example with git pull) and run scripts/run there again.";
    const QString built = "This copy was built from its source tree. To update it, bring the source tree up to date "
                          "and build and install it again.";
    TestTable::forEach<Row>(
        {{"the system's package", "/usr/bin", "/home/ann", packages},
         {"scripts/run", "/home/ann/.local/bin", "/home/ann", local},
         {"scripts/run, home with a trailing slash", "/home/ann/.local/bin/", "/home/ann/", local},
         {"a build folder", "/home/ann/src/ferrowick/build/release", "/home/ann", built},
         {"installed by hand", "/usr/local/bin", "/home/ann", built},
         {"another user's", "/home/bob/.local/bin", "/home/ann", built},
         {"no home", "/.local/bin", "/", built}},
        [](const Row &row) { EXPECT_EQ(UpdateController::details(row.folder, row.home), row.details); });
}
