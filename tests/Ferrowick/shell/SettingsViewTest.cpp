/*
 * Drives the settings window through its controls and checks what arrives in the defaults file and
 * the autostart entry, and what a new window reads back from them. Tests of the form build
 * AppSettings on the defaults of a Fixture and a SettingsView on those settings; each refers to
 * the one before, so they are declared in that order and destroyed in reverse. Tests of how the
 * window opens go through FerrowickApp with the shared model and a MainWindowController. The last
 * two look at painted pixels, since colours and focus rings show nowhere else.
 */
#include "Ferrowick/shell/SettingsView.h"
#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/ui/ToggleSwitch.h"
#include "Platform/desktop/LoginItem.h"
#include "Platform/files/Paths.h"
#include "Platform/session/UserDefaults.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A temporary home whose XDG_CONFIG_HOME receives the autostart entry, and
// defaults in a file of their own.
struct Fixture {
    // The order of these three members matters, as they are built from top to bottom: the path is
    // taken from the home, and the defaults are opened at that path.
    TempHome home;
    QString defaultsPath = home.configHome() + QStringLiteral("/Ferrowick/Ferrowick.conf");
    // Optional so that writeDefaults can let go of the store and open another one in its place.
    std::optional<Platform::UserDefaults> defaults{std::in_place, defaultsPath};

    // Asks LoginItem for the path instead of spelling it out. The folder comes from the
    // environment at the time of the call, so it is the temporary one only while the fixture is
    // alive.
    QString autostartFile() const
    {
        return Platform::LoginItem(Platform::Paths::fromEnvironment().configHome, QString()).filePath();
    }
    // Puts the given bytes in place of the defaults file. The store is let go first, so that it
    // cannot write its own values over them, and is opened again afterwards to read them. Call
    // this before an AppSettings is built, because a reference to the earlier store is no longer
    // valid.
    void writeDefaults(const QByteArray &ini)
    {
        defaults.reset();
        QDir().mkpath(QFileInfo(defaultsPath).path());
        QFile file(defaultsPath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(ini);
        file.close();
        defaults.emplace(defaultsPath);
    }
};

// The segments that are on, in the fixed order system, light, dark. A list can also tell that none
// is on, as after an unknown appearance, or that more than one is.
QStringList checkedSegments(const GeneralSettings &form)
{
    QStringList on;
    for (const QString &value : {QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")})
        if (form.appearanceSegment(value)->isChecked())
            on << value;
    return on;
}

} // namespace

TEST(SettingsView, ControlsWriteTheSettingsAndTheAutostartEntry)
{
    Fixture f;
    ASSERT_TRUE(f.home.isValid());
    AppSettings settings(*f.defaults, nullptr); // its login item follows XDG_CONFIG_HOME
    SettingsView window(settings);
    GeneralSettings &form = *window.general();
    EXPECT_EQ(window.sizeHint().width(), GeneralSettings::width);
    // Nothing has been stored yet, so these are the starting values: dark, with the dock icon and
    // without opening at login.
    EXPECT_EQ(checkedSegments(form), QStringList{"dark"});
    EXPECT_TRUE(form.showDockIconToggle()->isChecked());
    EXPECT_FALSE(form.openAtLoginToggle()->isChecked());
    EXPECT_TRUE(form.loginErrorLabel()->isHidden());
    EXPECT_EQ(form.noteLabel()->text(), "Ferrowick keeps running in the system tray when its window is closed.");

    // One click on each control, all three away from their starting values, so that a setting that
    // was not written cannot pass for one that was.
    form.appearanceSegment("light")->click();
    form.showDockIconToggle()->click();
    form.openAtLoginToggle()->click();
    EXPECT_EQ(checkedSegments(form), QStringList{"light"});
    EXPECT_FALSE(form.showDockIconToggle()->isChecked());
    EXPECT_TRUE(form.openAtLoginToggle()->isChecked());
    EXPECT_TRUE(QFile::exists(f.autostartFile()));

    // What a later launch reads back.
    Platform::UserDefaults reread(f.defaultsPath);
    EXPECT_EQ(reread.stringValue("appearance"), "light");
    EXPECT_EQ(reread.boolValue("showDockIcon"), false);
    // A second AppSettings and a second window on the same file take the part of the next launch.
    AppSettings later(reread, nullptr);
    EXPECT_TRUE(later.launchAtLogin());
    SettingsView again(later);
    EXPECT_EQ(checkedSegments(*again.general()), QStringList{"light"});
    EXPECT_TRUE(again.general()->openAtLoginToggle()->isChecked());

    form.openAtLoginToggle()->click();
    EXPECT_FALSE(form.openAtLoginToggle()->isChecked());
    // The store was opened before the last click; settings newly built on it must still find that
    // opening at login is off.
    EXPECT_FALSE(AppSettings(reread, nullptr).launchAtLogin());
}

TEST(SettingsView, ASettingsFileWithWrongTypesOpensWithTheDefaults)
{
    struct Row {
        const char *name;
        QByteArray ini;
        // The segments expected to be on. A word that names no appearance turns none on, while a
        // list, an empty file and unreadable text all fall back to dark.
        QStringList checked;
    };
    TestTable::forEach<Row>(
        {
            {"words where a flag belongs, unknown appearance",
             "[General]\nshowDockIcon=sometimes\nappearance=sepia\n",
             {}},
            {"a list for the appearance", "[General]\nshowDockIcon=3\nappearance=light, dark\n", {"dark"}},
            {"an empty file", "", {"dark"}},
            {"not an ini file at all", "\x01\x02{\"appearance\": 5}\n[[[\n", {"dark"}},
        },
        [](const Row &row) {
            Fixture f;
            f.writeDefaults(row.ini);
            AppSettings settings(*f.defaults, nullptr);
            SettingsView window(settings);
            GeneralSettings &form = *window.general();
            EXPECT_EQ(checkedSegments(form), row.checked);
            // The dock icon stays on in each row, also for "sometimes" and 3, which are no plain
            // flags.
            EXPECT_TRUE(form.showDockIconToggle()->isChecked());
            // The form still works and repairs the file.
            form.appearanceSegment("system")->click();
            EXPECT_EQ(checkedSegments(form), QStringList{"system"});
            // Asks a store newly opened on the path, not the one the form has written to.
            EXPECT_EQ(Platform::UserDefaults(f.defaultsPath).stringValue("appearance"), "system");
        });
}

TEST(SettingsView, LoginFailureShowsItsReasonUntilASuccess)
{
    Fixture f;
    // Only the parent of the autostart folder is made, which leaves the folder's own name free for
    // the file that blocks it.
    const QString autostartDir = QFileInfo(f.autostartFile()).path();
    QDir().mkpath(QFileInfo(autostartDir).path());
    {
        QFile blocker(autostartDir); // a file where the folder must go
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    AppSettings settings(*f.defaults, nullptr);
    SettingsView window(settings);
    GeneralSettings &form = *window.general();

    // The entry cannot be written while a file has the folder's name, so the click has to fail,
    // and the toggle must show the real state and not the one asked for.
    form.openAtLoginToggle()->click();
    EXPECT_FALSE(form.openAtLoginToggle()->isChecked()); // snapped back
    EXPECT_FALSE(form.loginErrorLabel()->isHidden());
    EXPECT_FALSE(form.loginErrorLabel()->text().isEmpty());
    // The label must carry the reason the settings hold. Without a reason the comparison would be
    // with an empty text, which the check before this one rules out.
    EXPECT_EQ(form.loginErrorLabel()->text(), settings.loginError().value_or(QString()));

    // The obstacle goes away outside the form, so it takes the next click to try again and clear
    // the message.
    ASSERT_TRUE(QFile::rename(autostartDir, autostartDir + ".moved"));
    form.openAtLoginToggle()->click();
    EXPECT_TRUE(form.openAtLoginToggle()->isChecked());
    EXPECT_TRUE(form.loginErrorLabel()->isHidden());
}

TEST(SettingsView, TheSettingsCommandAndThePaletteOpenOneWindow)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows(model, sharedWindowState());
    {
        FerrowickApp app(model, sharedWindowState(), windows);
        QAction *command = app.settingsAction();
        EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        command->trigger();
        // A QPointer, so that the deletion further down can be seen.
        QPointer<QWidget> window = app.settingsWindow();
        ASSERT_NE(qobject_cast<SettingsView *>(window), nullptr);
        EXPECT_TRUE(window->isVisible());

        // The palette's "settings" command brings up the same window.
        for (const PaletteCommand &c : CommandRegistry::commands(model, sharedWindowState())) {
            if (c.id == u"settings")
                c.perform();
        }
        EXPECT_EQ(app.settingsWindow(), window);

        // Closed, it goes; the next command builds it afresh.
        window->close();
        // Closing only schedules the deletion. Sending the deferred deletes by hand carries it out
        // here, without a turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        command->trigger();
        EXPECT_NE(app.settingsWindow(), nullptr);
    }
}

TEST(SettingsView, EscapeAndCtrlWCloseTheWindow)
{
    Fixture f;
    AppSettings settings(*f.defaults, nullptr);
    struct Row {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Whether the window is expected to be gone after the key; the last two rows make sure
        // that neither the letter alone nor a modified Escape will do.
        bool closes;
    };
    TestTable::forEach<Row>({{"Escape", Qt::Key_Escape, Qt::NoModifier, true},
                             {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true},
                             {"W alone", Qt::Key_W, Qt::NoModifier, false},
                             {"Shift+Escape", Qt::Key_Escape, Qt::ShiftModifier, false}},
                            [&](const Row &r) {
                                // A window for each row, since a key that works closes it. The
                                // settings can be shared because no row changes them.
                                SettingsView window(settings);
                                window.show();
                                // From a control inside, as the keyboard focus usually is.
                                QTest::keyClick(window.general()->showDockIconToggle(), r.key, r.modifiers);
                                // The window lies on the stack, so it can still be asked after it
                                // has closed.
                                EXPECT_EQ(window.isVisible(), !r.closes);
                            });
}

namespace {
// Closes the controller's window, if it has one, and waits until it is deleted, so that it does
// not linger into the next test. The function returns void because ASSERT_TRUE needs that.
void closeMainWindow(MainWindowController &windows)
{
    QPointer<QWidget> window = windows.hostWindow();
    if (!window)
        return;
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}
} // namespace

TEST(SettingsView, OpensOverTheMainWindow)
{
    AppModel &model = freshSharedModel();
    MainWindowController windows(model, sharedWindowState());
    FerrowickApp app(model, sharedWindowState(), windows);
    windows.show();
    QWidget *main = windows.hostWindow();
    ASSERT_NE(main, nullptr);
    // A known place and size, so that the centre the settings window must meet does not depend on
    // where the main window first opened.
    main->setGeometry(300, 200, 1100, 700);
    app.showSettings();
    QWidget *settings = app.settingsWindow();
    ASSERT_NE(settings, nullptr);
    // Halving an odd width or height rounds, so the centres may be a pixel apart in each
    // direction, two in all.
    const QPoint offset = settings->frameGeometry().center() - main->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);
    // Both windows are closed while the app and the controller still exist.
    settings->close();
    closeMainWindow(windows);
}

// An appearance change shows at once in the segments and the window's menu
// bar: they take their colours from the palette when they paint.
TEST(SettingsView, SegmentsAndMenuBarTakeTheNewSchemeAtOnce)
{
    Fixture f;
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = app.palette();
    AppSettings settings(*f.defaults, nullptr);
    // The settings only ask for a scheme with this signal. The test answers it by applying the
    // palette, without which the clicks below would change no colours.
    QObject::connect(&settings, &AppSettings::appearanceRequested, &app,
                     [&app](bool dark) { Theme::applyPalette(app, dark); });
    SettingsView window(settings);
    window.show();
    AppModel &model = freshSharedModel();
    MainWindow main(model, sharedWindowState());
    auto *bar = new QMenuBar;
    bar->addMenu(QStringLiteral("Ferrowick"));
    main.setMenuBar(bar);

    // Never clicked below, so it is off in each round and shows the plain face of the scheme.
    QAbstractButton *idle = window.general()->appearanceSegment("system");
    // Light comes twice so that the change is seen in both directions, light to dark and dark to
    // light.
    for (const char *scheme : {"light", "dark", "light"}) {
        const bool dark = QByteArray(scheme) == "dark";
        window.general()->appearanceSegment(scheme)->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(Theme::isDark(app.palette()), dark);

        // A segment that is off: light on light, dark on dark.
        const QImage shot = window.grab().toImage();
        // A point near the segment's left edge at half its height, mapped to the window because
        // the picture is of the whole window.
        const QPoint inside = idle->mapTo(&window, QPoint(4, idle->height() / 2));
        const int lightness = shot.pixelColor(inside).lightness();
        // Lightness runs from 0 to 255. The wide gap between 90 and 200 lets the exact shades
        // change while a face left in the other scheme still fails.
        if (dark)
            EXPECT_LT(lightness, 90) << scheme;
        else
            EXPECT_GT(lightness, 200) << scheme;

        // The menu bar is clear and writes in the scheme's own text colour.
        EXPECT_EQ(bar->palette().color(QPalette::Window).alpha(), 0);
        EXPECT_EQ(bar->palette().color(QPalette::ButtonText), app.palette().color(QPalette::ButtonText)) << scheme;
    }
    app.setPalette(before);
}

// The focus the window gives its first segment when it opens is not drawn:
// a ring there read as the choice. Focus reached with the keyboard is drawn,
// around the title rather than as a face like the chosen segment's.
TEST(SettingsView, TheAppearanceSegmentsShowFocusOnlyFromTheKeyboard)
{
    Fixture f;
    AppSettings settings(*f.defaults, nullptr);
    // With dark chosen the system segment is off, so the face of a chosen segment cannot be taken
    // for a sign of focus.
    settings.setAppearance("dark");
    SettingsView view(settings);
    view.show();
    // A widget has the focus only while its window is active, so without this wait the check of
    // hasFocus() below could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QAbstractButton *system = view.general()->appearanceSegment("system");
    ASSERT_FALSE(system->isChecked());
    // Pixels in the colour of a focus ring.
    const auto ringPixels = [&] {
        const QImage image = system->grab().toImage();
        const QColor ring = system->palette().color(QPalette::Highlight);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts a pixel whose red, green and blue differ from the ring's by less than 60
                // in all, so softened edges count too: 20 + 15 + 10 = 45 is near enough, 30 + 30 +
                // 30 = 90 is not. The comparison adds 1 or 0.
                count += std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                             std::abs(c.blue() - ring.blue()) <
                         60;
            }
        return count;
    };
    // The focus is dropped before each setFocus, because a widget that already has it gets no new
    // focus event, and the new reason would not reach it.
    system->clearFocus();
    system->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(system->hasFocus());
    EXPECT_EQ(ringPixels(), 0);
    system->clearFocus();
    // The same segment gets the same focus, and only the reason differs, so the ring must come
    // from the reason.
    system->setFocus(Qt::TabFocusReason);
    EXPECT_GT(ringPixels(), 0);
}
