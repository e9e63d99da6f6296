/*
 * Checks that the settings object reads its defaults, falls back on unusable values, stores each
 * assignment and reports login item failures. Settings live in a temporary defaults file, and the
 * login item writes below a temporary config folder.
 */
#include "Ferrowick/model/AppSettings.h"
#include "Platform/desktop/LoginItem.h"
#include "Platform/session/UserDefaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct Fixture {
    // Declared first because the other two build their paths from it; it is also removed last.
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.path() + "/Ferrowick/Ferrowick.conf"};
    Platform::LoginItem login{dir.path() + "/config", "/usr/bin/ferrowick"};
};
} // namespace

TEST(AppSettings, DefaultsAreDockIconShownAndDark)
{
    Fixture f;
    AppSettings s(f.defaults, &f.login);
    EXPECT_TRUE(s.showDockIcon());
    EXPECT_EQ(s.appearance(), "dark");
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_EQ(s.loginError(), std::nullopt);
}

TEST(AppSettings, WrongTypesFallBackAndUnknownAppearanceIsKept)
{
    Fixture f;
    QFile file(f.defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // "sometimes" is no boolean, so the default of true applies, while "sepia" is a valid string
    // and is kept.
    file.write("[General]\nshowDockIcon=sometimes\nappearance=sepia\n");
    file.close();
    // Opened after the file is written, so that it loads this text.
    Platform::UserDefaults reread(f.defaults.filePath());
    AppSettings s(reread, &f.login);
    EXPECT_TRUE(s.showDockIcon());
    EXPECT_EQ(s.appearance(), "sepia");
}

TEST(AppSettings, EveryAssignmentIsWrittenEvenWhenUnchanged)
{
    Fixture f;
    AppSettings s(f.defaults, &f.login);
    QSignalSpy policy(&s, &AppSettings::dockIconPolicyRequested);
    // True is already the default, yet it is stored and the policy signal is sent.
    s.setShowDockIcon(true);
    EXPECT_EQ(f.defaults.boolValue("showDockIcon"), true);
    EXPECT_EQ(policy.count(), 1);
    s.setAppearance("light");
    s.setShowDockIcon(false);
    AppSettings again(f.defaults, &f.login);
    EXPECT_EQ(again.appearance(), "light");
    EXPECT_FALSE(again.showDockIcon());
}

TEST(AppSettings, LoginErrorShowsAndClearsOnSuccess)
{
    Fixture f;
    QFile blocker(f.dir.path() + "/config");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // config "folder" is a file: writing fails
    blocker.close();
    AppSettings s(f.defaults, &f.login);
    s.setLaunchAtLogin(true);
    EXPECT_TRUE(s.loginError().has_value());
    EXPECT_FALSE(s.launchAtLogin());
    // Frees the path, so the config folder can now be created and the same call succeeds.
    ASSERT_TRUE(QFile::rename(f.dir.path() + "/config", f.dir.path() + "/config.blocker"));
    s.setLaunchAtLogin(true);
    EXPECT_EQ(s.loginError(), std::nullopt);
    EXPECT_TRUE(s.launchAtLogin());
}
