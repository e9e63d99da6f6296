/*
 * Exercises folder creation, atomic writing and size-limited reading on real files, with
 * permission bits checked through stat. The write and read tests lean on each other: what
 * writeAtomically leaves is looked at through readRegularFile, so a break in either can fail both.
 * Each test works in its own QTemporaryDir, which is removed when the test returns.
 */
#include "Platform/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Platform::PrivateFiles;

namespace {
// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0,
// which matches none of the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}
} // namespace

TEST(PrivateFiles, MakeFolderCreatesMissingFoldersPrivateAndLeavesExistingOnes)
{
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_TRUE(makeFolder(dir.path() + "/a/b/c"));
    // QTemporaryDir makes its folder 0700, so only the chmod to 0755 above lets this tell an
    // untouched folder from one made private.
    EXPECT_EQ(modeOf(dir.path()), 0755u);
    EXPECT_EQ(modeOf(dir.path() + "/a"), 0700u);
    EXPECT_EQ(modeOf(dir.path() + "/a/b/c"), 0700u);
    EXPECT_TRUE(makeFolder(dir.path() + "/a/b/c"));

    QFile file(dir.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(makeFolder(dir.path() + "/plain"));
    EXPECT_FALSE(makeFolder(dir.path() + "/plain/below"));
    EXPECT_FALSE(makeFolder("relative/folder"));
}

TEST(PrivateFiles, WriteThenReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/data.json";
    EXPECT_TRUE(writeAtomically(path, "first"));
    EXPECT_TRUE(writeAtomically(path, "second"));
    EXPECT_EQ(readRegularFile(path, 100), QByteArray("second"));
    // The limit is inclusive: "second" is exactly 6 bytes long.
    EXPECT_EQ(readRegularFile(path, 6), QByteArray("second"));
    EXPECT_FALSE(writeAtomically(dir.path() + "/missing/data.json", "x"));
    EXPECT_EQ(modeOf(path), 0600u);
    // QDir::Hidden also brings out a leftover temporary file whose name starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.json"});
}

TEST(PrivateFiles, WriteReplacesALinkAtThePathInsteadOfFollowingIt)
{
    QTemporaryDir dir;
    const QString victim = dir.path() + "/victim";
    const QString path = dir.path() + "/data.json";
    ASSERT_TRUE(writeAtomically(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, path));
    EXPECT_TRUE(writeAtomically(path, "ours"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readRegularFile(path, 100), QByteArray("ours"));
    EXPECT_EQ(readRegularFile(victim, 100), QByteArray("precious"));
}

TEST(PrivateFiles, ReadRefusesWhatIsNotASmallRegularFile)
{
    QTemporaryDir dir;
    const QString big = dir.path() + "/big";
    ASSERT_TRUE(writeAtomically(big, QByteArray(1000, 'x')));
    const QString fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readRegularFile(big, 999), std::nullopt);
    EXPECT_EQ(readRegularFile(fifo, 100), std::nullopt); // returns at once, nobody writes
    EXPECT_EQ(readRegularFile(dir.path(), 100), std::nullopt);
    EXPECT_EQ(readRegularFile(dir.path() + "/missing", 100), std::nullopt);
    // A device without an end, so its size cannot be what stops the read.
    EXPECT_EQ(readRegularFile("/dev/zero", 100), std::nullopt);
    EXPECT_EQ(readRegularFile(big, 1000)->size(), 1000);
}
