/*
 * Checks that starting at login can be switched on and off through a file in a temporary
 * configuration folder, and that a failed write comes back as an error text. Success is an empty
 * optional.
 */
#include "Platform/LoginItem.h"
#include "Platform/DesktopApps.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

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
    // One argument, not two: an unquoted path would be split at its space.
    EXPECT_EQ(entry->exec, QStringList{"/opt/My Apps/ferrowick"});

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    // Switching off keeps the file, so isEnabled cannot rely on the file's existence alone.
    EXPECT_TRUE(QFile::exists(item.filePath()));
}

TEST(LoginItem, ReportsTheReasonWhenItCannotWrite)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/autostart");
    // A plain file called autostart makes the system refuse any path below it with ENOTDIR.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    Platform::LoginItem item(dir.path(), "/usr/bin/ferrowick");
    const auto error = item.setEnabled(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, QString::fromLocal8Bit(::strerror(ENOTDIR))); // the system's words, not ours
    EXPECT_FALSE(item.isEnabled());
}
