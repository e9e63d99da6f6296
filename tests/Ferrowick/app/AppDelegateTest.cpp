/*
 * Drives an AppDelegate through its entry points and checks what reaches the window state, the
 * window controller and, for one test, real processes. Most tests build a DelegateFixture, which
 * resets the process-wide model and pairs it with a new MainWindowController, so a null
 * hostWindow() there means that nothing in the test has opened a window. The tests on refused
 * settings and on quitting need a model of their own and build the same chain by hand: model,
 * state, windows, notifications, delegate. That order matters, since the later objects are built
 * on the earlier ones and must be destroyed before them.
 */
#include "Ferrowick/app/AppDelegate.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Platform/desktop/Notifications.h"
#include "Platform/proc/ProcTable.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

using Link = AppDelegate::DeepLink;

TEST(AppDelegate, DeepLinksAreReadFromTheRawText)
{
    struct Row {
        // Both the label of the row and the link that is parsed.
        const char *name;
        // Empty when the link must be ignored.
        std::optional<Link> expected;
    };
    const FeatureCatalog &pages = sharedTestModel().get<FeatureCatalog>();
    // A link either asks for the palette or names a section: the flag is true with no section, or
    // false with one.
    const Link palette{true, std::nullopt};
    auto section = [](Section s) { return Link{false, s}; };
    // Only the host counts once the scheme matches: "me@vitals:8080/x" loses user, port and path
    // and leaves "vitals". "%6Demory" would decode to "memory", and a URL class such as QUrl would
    // also lower-case "Memory", so both rows fail if the text is normalised before it is compared.
    TestTable::forEach<Row>(
        {
            {"ferrowick://palette", palette},
            {"ferrowick://memory", section(Section::memory)},
            {"ferrowick://guardTab", section(Section::guardTab)},
            {"ferrowick://history/anything?x=1", section(Section::history)},
            {"ferrowick://docker#logs", section(Section::docker)},
            {"ferrowick://clean?force=1", section(Section::clean)},
            {"ferrowick://me@vitals:8080/x", section(Section::vitals)},
            // Host and scheme are compared exactly, as written.
            {"ferrowick://Memory", std::nullopt},
            {"ferrowick://guard", std::nullopt},
            {"ferrowick://PALETTE", std::nullopt},
            {"Ferrowick://memory", std::nullopt},
            {"FERROWICK://memory", std::nullopt},
            {"ferrowick://%6Demory", std::nullopt},
            // No host.
            {"ferrowick:memory", std::nullopt},
            {"ferrowick:", std::nullopt},
            {"ferrowick://", std::nullopt},
            {"ferrowick:///memory", std::nullopt},
            // Not our scheme, or no scheme at all.
            {"http://memory", std::nullopt},
            {"ferrowick2://memory", std::nullopt},
            {"memory", std::nullopt},
            {"://memory", std::nullopt},
            {"", std::nullopt},
        },
        [&](const Row &r) { EXPECT_EQ(AppDelegate::parseDeepLink(QString::fromUtf8(r.name), pages), r.expected); });
    // Ties the parser to the catalogue: a page added there is checked here without a new row.
    for (const FeatureUi::Page &page : pages.pages())
        EXPECT_EQ(AppDelegate::parseDeepLink("ferrowick://" + page.section.rawValue(), pages), section(page.section));
}

namespace {
// Members are initialised in the order they are declared, so the model is reset before the
// controller and the delegate are built on it. Moving a member up could hand out a reference to
// one not yet constructed.
struct DelegateFixture {
    AppModel &model = freshSharedModel();
    WindowState &state = sharedWindowState();
    MainWindowController windows{model, state};
    // Naming a connection does not open it, so these notifications have no bus to go out on.
    Platform::Notifications notifications{QDBusConnection(QStringLiteral("no-bus"))};
    AppDelegate delegate{model, state, windows, notifications};
};
} // namespace

TEST(AppDelegate, SeveralLinksAreHandledInOrder)
{
    DelegateFixture f;
    f.delegate.openURLs({"ferrowick://memory", "ferrowick://palette"});
    ASSERT_NE(f.windows.hostWindow(), nullptr);
    EXPECT_TRUE(f.windows.hostWindow()->isVisible());
    EXPECT_EQ(f.state.selection(), Section::memory);
    EXPECT_TRUE(f.state.paletteShown());

    // The palette link while the palette is shown keeps it shown.
    f.delegate.openURLs({"ferrowick://palette"});
    // A link has to show the palette, not toggle it: togglePalette() over a visible window would
    // have closed it here.
    EXPECT_TRUE(f.state.paletteShown());
}

TEST(AppDelegate, IgnoredLinksNeitherSelectNorOpenTheWindow)
{
    DelegateFixture f;
    // One link for each reason to refuse: wrong case, unknown page, no host, foreign scheme.
    // "docker" is a real section, so the last is turned down for its scheme alone.
    f.delegate.openURLs({"ferrowick://Memory", "ferrowick://guard", "ferrowick:memory", "https://docker"});
    EXPECT_EQ(f.windows.hostWindow(), nullptr);
    EXPECT_EQ(f.state.selection(), Section::overview);
    EXPECT_FALSE(f.state.paletteShown());
}

TEST(AppDelegate, PaletteToggleAndGoCommands)
{
    DelegateFixture f;
    f.delegate.togglePalette(); // no window yet: opens it with the palette
    ASSERT_NE(f.windows.hostWindow(), nullptr);
    EXPECT_TRUE(f.state.paletteShown());
    // The next toggle closes the palette only if the window counts as visible, so the test stops
    // here if it does not.
    ASSERT_TRUE(f.state.windowVisible());
    f.delegate.togglePalette(); // open over a visible window: closes
    EXPECT_FALSE(f.state.paletteShown());
    // Sets up the third case by hand: palette shown, window not visible. A plain flip would hide
    // the palette just when the user asks for it.
    f.state.setPaletteShown(true);
    f.state.setWindowVisible(false); // covered: brings the window back, palette kept
    f.delegate.togglePalette();
    EXPECT_TRUE(f.state.paletteShown());

    f.delegate.goTo(Section::docker);
    EXPECT_EQ(f.state.selection(), Section::docker);
    f.delegate.showWelcome();
    EXPECT_TRUE(f.state.welcomeShown());
}

TEST(AppDelegate, NotificationAnswersReachTheModel)
{
    DelegateFixture f;
    // "quit" without a bundle identifier does nothing, not even show the window.
    f.delegate.didReceiveNotificationResponse("quit", {});
    EXPECT_EQ(f.windows.hostWindow(), nullptr);
    // No application has the identifier "x"; "show" opens the window all the same.
    f.delegate.didReceiveNotificationResponse("show", {{"bundleID", "x"}});
    ASSERT_NE(f.windows.hostWindow(), nullptr);
    EXPECT_TRUE(f.windows.hostWindow()->isVisible());

    // Values of other types become text, 42 as "42" and true as "true", so that they can be looked
    // up as strings.
    const auto text = AppDelegate::textualUserInfo({{"bundleID", 42}, {"name", "Editor"}, {"flag", true}});
    EXPECT_EQ(text.value("bundleID"), "42");
    EXPECT_EQ(text.value("name"), "Editor");
    EXPECT_EQ(text.value("flag"), "true");
}

TEST(AppDelegate, NeverQuitsWhenTheLastWindowCloses)
{
    // Without a tray, closing the window does quit, but through FerrowickApp's quit action and not
    // through this answer.
    EXPECT_FALSE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

// A settings folder others can change is not used, and the user is told so
// in a window, not only in the log.
TEST(AppDelegate, ARefusedSettingsFolderIsSaidInAWindow)
{
    TempHome home;
    const QString folder = home.configHome() + "/Ferrowick";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The mode given at creation is cut down by the umask, so it is set afterwards, and before the
    // model is built on the file inside the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    TestModel model({}, folder + "/Ferrowick.conf");
    WindowState state(*model);
    MainWindowController windows{*model, state};
    Platform::Notifications notifications{QDBusConnection(QStringLiteral("no-bus"))};
    AppDelegate delegate{*model, state, windows, notifications};
    delegate.warnAboutRefusedSettings();
    QMessageBox *box = nullptr;
    // The call returns while the box is still open and hands back no pointer, so the box is looked
    // up by its object name.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "refusedSettings" && w->isVisible())
            box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(folder)) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("can be changed by other users"));
    // A box left open would turn up in later searches through the top-level widgets.
    box->close();
}

TEST(AppDelegate, NotificationActionsShowTheWindowOnlyForAClickOrShow)
{
    DelegateFixture f; // its workspace has no applications
    QSignalSpy show(&f.state, &WindowState::showMainWindowRequested);
    // Three answers that must stay silent: "quit" with no details, "quit" with details but no
    // bundleID, and an action nobody knows.
    f.delegate.didReceiveNotificationResponse("quit", {});
    f.delegate.didReceiveNotificationResponse("quit", {{"other", "x"}});
    f.delegate.didReceiveNotificationResponse("something", {{"bundleID", "x"}});
    EXPECT_EQ(show.count(), 0);
    f.delegate.didReceiveNotificationResponse("show", {{"bundleID", "x"}});
    // A click on the notification itself needs no details to bring up the window.
    f.delegate.didReceiveNotificationResponse(AppDelegate::defaultActionIdentifier, {});
    EXPECT_EQ(show.count(), 2);
}

TEST(AppDelegate, TheQuitActionTerminatesEveryInstanceOfTheApplication)
{
    // Two instances of one application, both started by this test.
    QProcess a, b;
    // Thirty seconds is far beyond the five waited for below, so an exit in time cannot be sleep
    // running out.
    a.start("/bin/sleep", {"30"});
    b.start("/bin/sleep", {"30"});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    const auto index = Platform::DesktopApps::Index::fromEntries(
        {Platform::DesktopApps::Entry{"org.example.Sleeper", "Sleeper", {}, {"/bin/sleep"}, {}, {}, {}}});
    Workspace ws(index);
    QList<Platform::ProcTable::Process> table;
    int n = 0;
    for (QProcess *p : {&a, &b}) {
        Platform::ProcTable::Process row;
        row.pid = qint32(p->processId());
        row.uid = ::geteuid();
        // Read from the live process, so that the row describes this very process and not just its
        // pid.
        row.startTicks = Platform::ProcTable::readStartTicks(row.pid).value_or(0);
        // The row has no name or command: the application id inside the scope name is what ties
        // the process to the index entry. The number keeps the two scopes apart, as two launches
        // would be.
        row.cgroup = QString("/user.slice/app-test-org.example.Sleeper-%1.scope").arg(++n);
        table << row;
    }
    ws.update(table, ::geteuid(), std::nullopt);
    // Two launches of one application count as two running instances; with only one listed, the
    // test could not show that both are ended.
    ASSERT_EQ(ws.runningApplications().size(), 2);

    TestEnvironment services;
    AppEnvironment environment = services.environment();
    // A plain pointer to a local: ws is declared before the model and therefore outlives it.
    environment.workspace = &ws;
    AppModel model(environment);
    WindowState state(model);
    MainWindowController windows{model, state};
    Platform::Notifications notifications{QDBusConnection(QStringLiteral("no-bus"))};
    AppDelegate delegate{model, state, windows, notifications};
    QSignalSpy show(&state, &WindowState::showMainWindowRequested);
    delegate.didReceiveNotificationResponse("quit", {{"bundleID", "org.example.Sleeper"}});
    EXPECT_TRUE(a.waitForFinished(5000));
    EXPECT_TRUE(b.waitForFinished(5000));
    EXPECT_EQ(a.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
    EXPECT_EQ(show.count(), 0);
}
