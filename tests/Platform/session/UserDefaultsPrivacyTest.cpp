/*
 * Checks how the settings store guards its folder and file on disk. Each test works in a temporary
 * home, prepares a folder or file in some state, opens the store on it, and then looks at the
 * modes, the contents and the reported problem. Loose modes on the user's own folder are
 * tightened. A folder that others control is refused, and settings then live in memory only. A
 * suspicious file in a good folder is ignored and replaced at the next change.
 */
#include "Platform/session/UserDefaults.h"

#include "common/FifoWatchdog.h"
#include "common/HostileFiles.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString &path)
{
    // lstat looks at a link itself, not its target. The mask drops the file type, so 0100600
    // becomes 0600, and a missing path gives 0, which matches none of the modes expected here.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so callers compare with text that is not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(UserDefaults, TheSettingsFolderAndFileAreTheUsersAlone)
{
    TempHome home;
    ASSERT_TRUE(home.isValid());
    const QString path = Platform::UserDefaults::defaultFilePath();
    // Stops the test before anything is written if the path lies outside the temporary home.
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
    // Opening alone has to tighten 0755 to 0700 and 0644 to 0600; nothing is set until after the
    // two checks.
    Platform::UserDefaults again(path);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    again.set("appearance", "dark");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(Platform::UserDefaults(path).stringListValue("projectRoots"), QStringList{"/work"});

    // Writable through the user's own group (a umask of 002): closed too.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0775), 0);
    Platform::UserDefaults ownGroup(path);
    // Group write for the user's own group is repaired without a complaint, unlike the foreign
    // group in the table of refused folders below.
    EXPECT_EQ(ownGroup.problem(), std::nullopt);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
}

TEST(UserDefaults, AChangeReplacesALinkAtTheFileInsteadOfWritingThroughIt)
{
    TempHome home;
    ASSERT_TRUE(home.isValid());
    const QString path = Platform::UserDefaults::defaultFilePath();
    const QString victim = home.path() + "/victimrc";
    HostileFiles::text(victim, "export PATH=/usr/bin\n");
    // No store has been opened yet, so the folder that is to hold the link does not exist.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()), 0);

    Platform::UserDefaults defaults(path);
    EXPECT_EQ(defaults.problem(), std::nullopt);
    // Read as settings, the target's one line would give a key "export PATH" with the value
    // /usr/bin.
    EXPECT_FALSE(defaults.contains("export PATH")); // the link's target is not read as settings
    defaults.set("appearance", "dark");

    EXPECT_EQ(contentOf(victim), QByteArray("export PATH=/usr/bin\n"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(Platform::UserDefaults(path).stringValue("appearance"), "dark");
}

TEST(UserDefaults, AFolderThatIsNotTheUsersAloneIsRefusedAndDefaultsAreUsed)
{
    struct Row {
        const char *name;
        std::function<int(const QByteArray &folder)> spoil;
        const char *reason;
    };
    TestTable::forEach<Row>(
        {
            {"open to everyone", [](const QByteArray &f) { return ::chmod(f.constData(), 0777); },
             "can be changed by other users"},
            {"writable by another group",
             [](const QByteArray &f) {
                 // The results are joined so that either call failing gives a nonzero value: 0 |
                 // -1 is -1.
                 return ::chown(f.constData(), ::geteuid(), 65534) | ::chmod(f.constData(), 0770);
             },
             "can be changed by other users"},
            {"another user's", [](const QByteArray &f) { return ::chown(f.constData(), 65534, 65534); },
             "belongs to another user"},
        },
        [](const Row &row) {
            TempHome home;
            ASSERT_TRUE(home.isValid());
            const QString path = Platform::UserDefaults::defaultFilePath();
            const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
            HostileFiles::text(path, "[General]\nappearance=dark\n");
            // Starting from a private folder makes the row's change the only reason for a refusal.
            ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
            // Handing a folder to another user or a foreign group needs the right to do so,
            // usually root's; without it the row stops here.
            ASSERT_EQ(row.spoil(folder), 0);
            // Taken after the change, to show later that the store did not alter the mode of a
            // folder it refused.
            const mode_t spoiled = modeOf(QFileInfo(path).path());

            Platform::UserDefaults defaults(path);
            ASSERT_TRUE(defaults.problem().has_value());
            EXPECT_TRUE(defaults.problem()->contains(row.reason)) << defaults.problem()->toStdString();
            EXPECT_TRUE(defaults.problem()->contains(QFileInfo(path).path()));
            EXPECT_EQ(defaults.stringValue("appearance"), std::nullopt); // defaults, not the file
            defaults.set("appearance", "light");
            EXPECT_EQ(defaults.stringValue("appearance"), "light"); // kept for this run
            // The new value was kept in memory only, so the file still has its old text.
            EXPECT_EQ(contentOf(path), QByteArray("[General]\nappearance=dark\n"));
            // Left as it was found; the user decides about their folder.
            EXPECT_EQ(modeOf(QFileInfo(path).path()), spoiled);
            // Takes the folder back so that the temporary home can be cleaned up whatever the row
            // did to it.
            ASSERT_EQ(::chown(folder.constData(), ::geteuid(), ::getegid()), 0);
        });
}

TEST(UserDefaults, HostileSettingsFilesAreNotReadAndDefaultsAreUsed)
{
    struct Row {
        const char *name;
        std::function<void(const QString &path)> plant;
    };
    TestTable::forEach<Row>(
        {
            {"huge",
             [](const QString &p) {
                 // Every line is a valid setting, so only the size can keep it from being read.
                 HostileFiles::text(p, "[General]\n" + HostileFiles::repeated("appearance=dark\n", 2 << 20));
             }},
            {"many small keys",
             [](const QString &p) {
                 QByteArray text = "[General]\nappearance=dark\n";
                 // Stops at 204800 bytes, which takes about 24000 keys: a file of modest size but
                 // with far too many entries.
                 for (int i = 0; text.size() < 200 * 1024; ++i)
                     text += "k" + QByteArray::number(i) + "=1\n";
                 HostileFiles::text(p, text);
             }},
            {"link to /dev/zero", &HostileFiles::zeroLink},
            {"FIFO", &HostileFiles::fifo},
        },
        [](const Row &row) {
            TempHome home;
            ASSERT_TRUE(home.isValid());
            const QString path = Platform::UserDefaults::defaultFilePath();
            row.plant(path);
            // Opening a FIFO can block until a writer comes and /dev/zero has no end, so the body
            // runs under a watchdog and a hang becomes a failure.
            EXPECT_TRUE(finishesWithoutRescue(path, [&] {
                Platform::UserDefaults defaults(path);
                // A bad file in a good folder is not reported as a problem, and changes are still
                // saved.
                EXPECT_EQ(defaults.problem(), std::nullopt);
                EXPECT_FALSE(defaults.contains("appearance"));
                defaults.set("onboardingDone", true); // replaces what was planted
            }));
            // A fresh object reads the value back, so an ordinary file now stands where the
            // planted one was.
            EXPECT_EQ(Platform::UserDefaults(path).boolValue("onboardingDone"), true);
        });
}
