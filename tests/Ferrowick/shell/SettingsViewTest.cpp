#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/SettingsView.h"
#include "Ferrowick/ui/ToggleSwitch.h"
#include "Platform/LoginItem.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "SharedModel.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// A temporary home whose XDG_CONFIG_HOME receives the autostart entry, and
// defaults in a file of their own.
struct Fixture {
    TempHome home;
    QString defaultsPath = home.configHome() + QStringLiteral("/Ferrowick/Ferrowick.conf");
    std::optional<Platform::UserDefaults> defaults{std::in_place, defaultsPath};

    QString autostartFile() const
    {
        return Platform::LoginItem(Platform::Paths::fromEnvironment().configHome, QString()).filePath();
    }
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
    EXPECT_EQ(checkedSegments(form), QStringList{"dark"});
    EXPECT_TRUE(form.showDockIconToggle()->isChecked());
    EXPECT_FALSE(form.openAtLoginToggle()->isChecked());
    EXPECT_TRUE(form.loginErrorLabel()->isHidden());
    EXPECT_EQ(form.noteLabel()->text(), "Ferrowick keeps running in the menu bar when its window is closed.");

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
    AppSettings later(reread, nullptr);
    EXPECT_TRUE(later.launchAtLogin());
    SettingsView again(later);
    EXPECT_EQ(checkedSegments(*again.general()), QStringList{"light"});
    EXPECT_TRUE(again.general()->openAtLoginToggle()->isChecked());

    form.openAtLoginToggle()->click();
    EXPECT_FALSE(form.openAtLoginToggle()->isChecked());
    EXPECT_FALSE(AppSettings(reread, nullptr).launchAtLogin());
}

TEST(SettingsView, ASettingsFileWithWrongTypesOpensWithTheDefaults)
{
    struct Row {
        const char *name;
        QByteArray ini;
        QStringList checked;
    };
    TestTable::forEach<Row>(
        {
            {"words where a flag belongs, unknown appearance", "[General]\nshowDockIcon=sometimes\nappearance=sepia\n", {}},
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
            EXPECT_TRUE(form.showDockIconToggle()->isChecked());
            // The form still works and repairs the file.
            form.appearanceSegment("system")->click();
            EXPECT_EQ(checkedSegments(form), QStringList{"system"});
            EXPECT_EQ(Platform::UserDefaults(f.defaultsPath).stringValue("appearance"), "system");
        });
}

TEST(SettingsView, LoginFailureShowsItsReasonUntilASuccess)
{
    Fixture f;
    const QString autostartDir = QFileInfo(f.autostartFile()).path();
    QDir().mkpath(QFileInfo(autostartDir).path());
    {
        QFile blocker(autostartDir); // a file where the folder must go
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    AppSettings settings(*f.defaults, nullptr);
    SettingsView window(settings);
    GeneralSettings &form = *window.general();

    form.openAtLoginToggle()->click();
    EXPECT_FALSE(form.openAtLoginToggle()->isChecked()); // snapped back
    EXPECT_FALSE(form.loginErrorLabel()->isHidden());
    EXPECT_FALSE(form.loginErrorLabel()->text().isEmpty());
    EXPECT_EQ(form.loginErrorLabel()->text(), settings.loginError().value_or(QString()));

    ASSERT_TRUE(QFile::rename(autostartDir, autostartDir + ".moved"));
    form.openAtLoginToggle()->click();
    EXPECT_TRUE(form.openAtLoginToggle()->isChecked());
    EXPECT_TRUE(form.loginErrorLabel()->isHidden());
}

TEST(SettingsView, TheSettingsCommandAndThePaletteOpenOneWindow)
{
    AppModel &model = freshSharedModel();
    {
        FerrowickApp app;
        QAction *command = app.settingsAction();
        EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        command->trigger();
        QPointer<QWidget> window = app.settingsWindow();
        ASSERT_NE(qobject_cast<SettingsView *>(window), nullptr);
        EXPECT_TRUE(window->isVisible());

        // The palette's "settings" command brings up the same window.
        for (const PaletteCommand &c : CommandRegistry::commands(model)) {
            if (c.id == u"settings")
                c.perform();
        }
        EXPECT_EQ(app.settingsWindow(), window);

        // Closed, it goes; the next command builds it afresh.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        command->trigger();
        EXPECT_NE(app.settingsWindow(), nullptr);
    }
}
