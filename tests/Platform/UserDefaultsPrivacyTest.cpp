/*
 * Checks the permission bits of the settings folder and file, first when a store creates them and
 * again after both have been loosened and a second store opens the same path.
 */
#include "Platform/UserDefaults.h"

#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Uses lstat(), so a symbolic link is judged itself and not its target. A failed call gives 0,
// which equals neither 0700 nor 0600, so a missing path fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

TEST(UserDefaults, TheSettingsFolderAndFileAreTheUsersAlone)
{
    TempHome home;
    ASSERT_TRUE(home.isValid());
    const QString path = Platform::UserDefaults::defaultFilePath();
    ASSERT_TRUE(path.startsWith(home.configHome() + "/Ferrowick/"));
    {
        Platform::UserDefaults defaults(path);
        defaults.set("projectRoots", QStringList{"/work"});
    }
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    // Left open by an older version: the next start closes them, and a
    // rewrite keeps the file closed.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    Platform::UserDefaults again(path);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    again.set("appearance", "dark");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(Platform::UserDefaults(path).stringListValue("projectRoots"), QStringList{"/work"});
}
