/*
 * Checks how much disk space a path is said to occupy, and whether a folder counts as readable.
 * Expected totals are not fixed numbers: the tests read the allocated blocks of the files they
 * wrote and add them up, so the checks do not depend on the file system's block size. Around that
 * they vary what must stay out of the sum, stop a count part-way, nest folders deeply and cross
 * into another mount.
 */
#include "Platform/files/FolderSize.h"

#include "Platform/support/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using Platform::FolderSize::allocatedSize;
using Platform::FolderSize::isReadableFolder;

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// The parent folder has to exist already. A failed open ends this helper alone, not the test that
// called it.
void writeFile(const QString &path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

// `st_blocks` counts units of 512 bytes whatever the file system's own block size, so 8 blocks are
// 4096 bytes. A failed lookup gives 0, the same as a file without blocks; tests therefore assert a
// value above 0 where 0 would prove nothing.
quint64 blocksOf(const QString &path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 ? quint64(st.st_blocks) * 512 : 0;
}

} // namespace

TEST(FolderSize, CountsAllocatedSpaceOfRegularFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.path() + "/tree";
    QDir().mkpath(tree + "/sub/deeper");
    QDir().mkpath(dir.path() + "/outside");
    writeFile(tree + "/a.bin", 100000);
    writeFile(tree + "/sub/deeper/b.bin", 10000);
    writeFile(tree + "/.hidden", 5000);
    writeFile(dir.path() + "/outside/big.bin", 3000000);
    // A link to a big file and one to a folder outside, and a second name for a.bin.
    ASSERT_EQ(::symlink(native(dir.path() + "/outside/big.bin").constData(), native(tree + "/big-link").constData()),
              0);
    ASSERT_EQ(::symlink(native(dir.path() + "/outside").constData(), native(tree + "/sub/outside-link").constData()),
              0);
    ASSERT_EQ(::link(native(tree + "/a.bin").constData(), native(tree + "/sub/a-again.bin").constData()), 0);
    // Sparse: a long file with nothing written occupies next to nothing.
    QFile sparse(tree + "/sparse.img");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(200 * 1024 * 1024));
    sparse.close();

    // "a.bin" enters once although it has two names in the tree, and the links do not enter at
    // all.
    const quint64 expected = blocksOf(tree + "/a.bin") + blocksOf(tree + "/sub/deeper/b.bin") +
                             blocksOf(tree + "/.hidden") + blocksOf(tree + "/sparse.img");
    EXPECT_GT(blocksOf(tree + "/a.bin"), 0u);
    EXPECT_EQ(allocatedSize(tree), expected);
    // The sparse file alone is 200 MiB long, so a sum of lengths would fail here.
    EXPECT_LT(allocatedSize(tree), quint64(200) * 1024 * 1024);

    EXPECT_EQ(allocatedSize(tree + "/a.bin"), blocksOf(tree + "/a.bin"));
    // A link given as the starting path counts nothing either, whether it leads to a file or to a
    // folder.
    EXPECT_EQ(allocatedSize(tree + "/big-link"), 0u);
    EXPECT_EQ(allocatedSize(tree + "/sub/outside-link"), 0u);
    EXPECT_EQ(allocatedSize(dir.path() + "/missing"), 0u);
    QDir().mkpath(dir.path() + "/empty");
    // Blocks of the folders themselves are not part of the sum.
    EXPECT_EQ(allocatedSize(dir.path() + "/empty"), 0u);
}

TEST(FolderSize, StopsAtTheNextCheckpointWhenCancelled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < 5000; ++i)
        writeFile(dir.path() + QStringLiteral("/f%1").arg(i), 1);
    // Every file holds one byte, so totals can be written as multiples of this one. It must not be
    // 0, or 5000 files and 1999 files would give the same sum.
    const quint64 one = blocksOf(dir.path() + "/f0");
    ASSERT_GT(one, 0u);
    EXPECT_EQ(allocatedSize(dir.path()), 5000 * one);

    std::stop_source stop;
    stop.request_stop();
    // The 2 000th entry is the checkpoint: the 1 999 files before it are counted.
    EXPECT_EQ(allocatedSize(dir.path(), stop.get_token()), 1999 * one);
}

TEST(FolderSize, DeepTreeIsWalkedWhole)
{
    // Deeper than the walk keeps descriptors open for.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString folder = dir.path();
    quint64 expected = 0;
    // 150 nested folders with one file in each: a walk that gave up at some depth would miss the
    // files below it.
    for (int depth = 0; depth < 150; ++depth) {
        folder += "/d";
        QDir().mkpath(folder);
        writeFile(folder + "/f", 1);
        expected += blocksOf(folder + "/f");
    }
    EXPECT_EQ(allocatedSize(dir.path()), expected);
}

TEST(FolderSize, StaysOnItsFileSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.path() + "/here.bin", 50000);
    TmpfsMount tmpfs(dir.path() + "/mnt");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    writeFile(dir.path() + "/mnt/there.bin", 500000);
    // Were this 0, the next check would hold even if the walk had entered the mount.
    ASSERT_GT(blocksOf(dir.path() + "/mnt/there.bin"), 0u);
    EXPECT_EQ(allocatedSize(dir.path()), blocksOf(dir.path() + "/here.bin"));
    // The boundary is relative to the start: the same mount is measured when it is the path asked
    // for.
    EXPECT_EQ(allocatedSize(dir.path() + "/mnt"), blocksOf(dir.path() + "/mnt/there.bin"));
}

TEST(FolderSize, ReadableFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/empty");
    writeFile(dir.path() + "/file.txt", 3);
    EXPECT_TRUE(isReadableFolder(dir.path() + "/empty"));
    EXPECT_FALSE(isReadableFolder(dir.path() + "/missing"));
    EXPECT_FALSE(isReadableFolder(dir.path() + "/file.txt"));
    // An empty path must not be taken for the working folder.
    EXPECT_FALSE(isReadableFolder(QString()));
    if (::geteuid() != 0) { // root reads any folder
        QDir().mkpath(dir.path() + "/closed");
        ::chmod(native(dir.path() + "/closed").constData(), 0);
        EXPECT_FALSE(isReadableFolder(dir.path() + "/closed"));
        ::chmod(native(dir.path() + "/closed").constData(), 0700);
    }
}
