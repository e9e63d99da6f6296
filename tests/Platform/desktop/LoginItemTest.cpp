/*
 * Tests the switch that starts the program at login through a desktop entry in the autostart
 * folder, and the search for the installed program's path. LoginItem takes a config folder and a
 * program path; setEnabled writes, removes or switches off the entry and returns an error text or
 * nothing, and isEnabled tells the state. Some results are checked a second way, through the
 * desktop entry parser or a startup scan. State passes between the calls as files in a temporary
 * folder.
 */
#include "Platform/desktop/LoginItem.h"
#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/StartupItems.h"

#include "common/FifoWatchdog.h"
#include "common/HostileFiles.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

TEST(LoginItem, WritesAnAutostartEntryAndReadsItBack)
{
    QTemporaryDir dir;
    Platform::LoginItem item(dir.path(), "/opt/My Apps/ferrowick");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    QFile f(item.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    // The path with its space survives a launcher's splitting.
    const auto entry = Platform::DesktopApps::parseEntry("x", text, {});
    ASSERT_TRUE(entry.has_value());
    // Split at the space, the path would give two items, /opt/My and Apps/ferrowick.
    EXPECT_EQ(entry->exec, QStringList{"/opt/My Apps/ferrowick"});

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
}

TEST(LoginItem, ALinkPlantedAtTheEntryIsReplacedNotWrittenThrough)
{
    QTemporaryDir dir;
    Platform::LoginItem item(dir.path(), "/usr/bin/ferrowick");
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/autostart"));
    const QString victim = dir.path() + "/victimrc";
    HostileFiles::text(victim, "export PATH=/usr/bin\n");
    ASSERT_TRUE(QFile::link(victim, item.filePath()));

    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    // The link's target is read as well as the entry, because writing through the link would have
    // changed this text.
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("export PATH=/usr/bin\n"));
    EXPECT_FALSE(QFileInfo(item.filePath()).isSymLink());
    EXPECT_TRUE(item.isEnabled());
}

namespace {
// What a startup scan of the user's autostart folder lists.
QStringList autostartLabels(const QString &configHome)
{
    const Platform::StartupItems::Folder folder{
        configHome + "/autostart", Platform::StartupItems::Kind::autostart, Core::LaunchItem::Scope::user, {}};
    QStringList labels;
    // The scan lists switched-off entries too, so the suffix separates an entry that is off from
    // one that is gone.
    for (const auto &i : Platform::StartupItems::read({folder}))
        labels << i.label + (i.disabled ? " (disabled)" : "");
    return labels;
}
} // namespace

TEST(LoginItem, TurningOffRemovesTheEntryItWroteAndKeepsOneTheUserEdited)
{
    QTemporaryDir dir;
    Platform::LoginItem item(dir.path(), "/opt/My Apps/ferrowick");
    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    ASSERT_EQ(autostartLabels(dir.path()), QStringList{"dev.ferrowick.Ferrowick"});
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_TRUE(autostartLabels(dir.path()).isEmpty());
    EXPECT_EQ(item.setEnabled(false), std::nullopt); // nothing left to remove

    // Written by another build of ours (another program path): still ours.
    Platform::LoginItem other(dir.path(), "/usr/bin/ferrowick");
    ASSERT_EQ(other.setEnabled(true), std::nullopt);
    // item removes a file that other wrote with a different program path, so an entry counts as
    // its own even when that path differs.
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(item.filePath()));

    // An entry the user changed is theirs: only switched off.
    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    // Append keeps the written entry and adds one line; closing puts it on disk before the next
    // call looks at the file.
    QFile f(item.filePath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("X-KDE-autostart-after=panel\n");
    f.close();
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(autostartLabels(dir.path()), QStringList{"dev.ferrowick.Ferrowick (disabled)"});
}

TEST(LoginItem, ReportsTheReasonWhenItCannotWrite)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    Platform::LoginItem item(dir.path(), "/usr/bin/ferrowick");
    const auto error = item.setEnabled(true);
    ASSERT_TRUE(error.has_value());
    // autostart is a plain file here, so making or opening anything below it fails with ENOTDIR,
    // and that reason must reach the caller unchanged.
    EXPECT_EQ(*error, QString::fromLocal8Bit(::strerror(ENOTDIR))); // the system's words, not ours
    EXPECT_FALSE(item.isEnabled());
}

namespace {
// Makes the parent folders and replaces what is at the path. Permissions are set after writing, so
// they hold whatever the umask is. A failed ASSERT leaves just this helper, and the calling test
// goes on.
void writeFile(const QString &path, const QByteArray &text,
               QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    f.setPermissions(perms);
}
} // namespace

TEST(LoginItem, NamesTheProgramOfTheInstalledDesktopEntry)
{
    QTemporaryDir dir;
    const QString user = dir.path() + "/home/.local/share";
    const QString system = dir.path() + "/usr/share";
    const QString userProgram = dir.path() + "/home/.local/bin/ferrowick";
    const QString systemProgram = dir.path() + "/usr/bin/ferrowick";
    const auto exe = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString running = "/src/build/release/ferrowick";
    const QString entryPath = "/applications/dev.ferrowick.Ferrowick.desktop";
    // The %u is a field code for the launcher to fill in; the expected paths lack it, so it must
    // not end up in the answer.
    auto entry = [](const QString &program) {
        return QByteArray("[Desktop Entry]\nType=Application\nName=Ferrowick\nExec=") + program.toUtf8() + " %u\n";
    };

    // Nothing installed: the running program.
    EXPECT_EQ(Platform::LoginItem::installedProgram({user, system}, running), running);

    // An entry whose program is gone, or is not a full path, is passed over.
    writeFile(system + entryPath, entry(systemProgram));
    // The entry exists but its program does not yet, so the running path still stands.
    EXPECT_EQ(Platform::LoginItem::installedProgram({user, system}, running), running);
    // This entry is looked at first but names a bare command, so the system's entry decides once
    // its program exists.
    writeFile(user + entryPath, entry("ferrowick"));
    writeFile(systemProgram, "#!/bin/sh\n", exe);
    EXPECT_EQ(Platform::LoginItem::installedProgram({user, system}, running), systemProgram);

    // The user's own install comes first, as it does for the desktop.
    writeFile(userProgram, "#!/bin/sh\n", exe);
    writeFile(user + entryPath, entry(userProgram));
    EXPECT_EQ(Platform::LoginItem::installedProgram({user, system}, running), userProgram);

    // A program that cannot be run is not named.
    QFile::setPermissions(userProgram, QFile::ReadOwner | QFile::WriteOwner);
    // Losing the execute bit sends the search on to the next data folder, not straight back to the
    // running program.
    EXPECT_EQ(Platform::LoginItem::installedProgram({user, system}, running), systemProgram);
}

TEST(LoginItem, HostileFilesAtItsPathsAreNotRead)
{
    const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n";
    struct Row {
        const char *name;
        std::function<void(const QString &path)> plant;
    };
    TestTable::forEach<Row>(
        {
            // The session reads all of it; a part would say enabled.
            {"huge",
             [&](const QString &p) {
                 HostileFiles::text(p, HostileFiles::repeated(entry, 128 * 1024) + "Hidden=true\n");
             }},
            {"link to /dev/zero", &HostileFiles::zeroLink},
            {"FIFO", &HostileFiles::fifo},
        },
        [](const Row &row) {
            QTemporaryDir dir;
            Platform::LoginItem item(dir.path() + "/config", "/usr/bin/ferrowick");
            // The same kind of file is planted twice: at the login entry, which isEnabled looks
            // at, and at the installed entry, which installedProgram looks at.
            row.plant(item.filePath());
            const QString data = dir.path() + "/share";
            const QString installed = data + "/applications/dev.ferrowick.Ferrowick.desktop";
            row.plant(installed);
            EXPECT_TRUE(finishesWithoutRescue(item.filePath(), [&] { EXPECT_FALSE(item.isEnabled()); }));
            EXPECT_TRUE(finishesWithoutRescue(installed, [&] {
                // An entry that is refused counts like one that is missing, so the running path
                // comes back.
                EXPECT_EQ(Platform::LoginItem::installedProgram({data}, "/src/ferrowick"), "/src/ferrowick");
            }));
        });
}
