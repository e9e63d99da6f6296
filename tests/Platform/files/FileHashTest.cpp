#include "Platform/files/FileHash.h"

#include "Platform/support/FileTrees.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace FileTrees;
using Platform::FileHash::sha256;

namespace {

QString reference(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

Platform::FileHash::Expected expectedOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(native(path).constData(), &st), 0);
    return {quint64(st.st_dev), quint64(st.st_ino), quint64(st.st_size),
            double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9};
}

} // namespace

TEST(FileHash, DigestsWholeFilesAndPrefixesInChunks)
{
    QTemporaryDir dir;
    QByteArray big;
    for (int i = 0; i < 3 * 1048576 + 17; ++i)
        big += char(i * 7 + (i >> 11));
    bytes(dir.path() + "/big", big);
    bytes(dir.path() + "/small", "0123456789");
    bytes(dir.path() + "/empty", {});

    EXPECT_EQ(sha256(dir.path() + "/big", std::nullopt), reference(big));
    EXPECT_EQ(sha256(dir.path() + "/big", 65536), reference(big.left(65536)));
    EXPECT_EQ(sha256(dir.path() + "/small", 65536), reference("0123456789"));
    EXPECT_EQ(sha256(dir.path() + "/empty", std::nullopt),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(FileHash, RefusesWhatIsNotThePlainFileItWasToldOf)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f";
    bytes(path, "contents");
    fifo(dir.path() + "/pipe");
    link(path, dir.path() + "/link");

    EXPECT_FALSE(sha256(dir.path() + "/missing", std::nullopt));
    EXPECT_FALSE(sha256(dir.path() + "/pipe", std::nullopt)); // never waits for a writer
    EXPECT_FALSE(sha256(dir.path() + "/link", std::nullopt));
    EXPECT_FALSE(sha256(dir.path(), std::nullopt));

    const auto listed = expectedOf(path);
    EXPECT_TRUE(sha256(path, std::nullopt, listed));
    // Replaced by another file of the same name and contents since it was listed.
    ASSERT_TRUE(QFile::remove(path));
    bytes(path, "contents");
    auto replaced = listed;
    replaced.inode = expectedOf(path).inode + 1;
    EXPECT_FALSE(sha256(path, std::nullopt, replaced));
}

TEST(FileHash, AFileThatGrowsAfterItWasListedHasNoWholeFileDigest)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/growing";
    file(path, 8 * 1048576, "x");
    const auto listed = expectedOf(path);
    std::atomic<bool> wrote{false};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        QFile f(path);
        if (!f.open(QIODevice::Append))
            return;
        while (!done) {
            f.write("more");
            f.flush();
            wrote = true;
        }
    });
    while (!wrote)
        std::this_thread::yield();
    EXPECT_FALSE(sha256(path, std::nullopt, listed));
    done = true;
    writer.join();
}

TEST(FileHash, AFileThatCannotBeReadHasNoDigest)
{
    QTemporaryDir dir;
    chmod(dir.path(), 0755);
    const QString path = dir.path() + "/secret";
    bytes(path, "x");
    chmod(path, 0600);
    std::optional<QString> digest = QStringLiteral("unset");
    withoutPrivileges([&] { digest = sha256(path, std::nullopt); });
    EXPECT_FALSE(digest);
}

TEST(FileHash, ABegunDigestFinishesWithoutRereadingAndRefusesAChangedFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f";
    QByteArray data;
    for (int i = 0; i < 300000; ++i)
        data += char(i * 3);
    bytes(path, data);
    const auto listed = expectedOf(path);
    Platform::FileHash::Reader reader;
    const auto begun = reader.begin(path, 65536, listed);
    ASSERT_TRUE(begun);
    EXPECT_EQ(Platform::FileHash::hex(begun->digest()), reference(data.left(65536)));
    EXPECT_EQ(begun->consumed(), 65536u);
    EXPECT_FALSE(begun->whole());
    const auto whole = reader.finish(*begun, path, listed);
    ASSERT_TRUE(whole);
    EXPECT_EQ(Platform::FileHash::hex(*whole), reference(data));

    // Rewritten in place after its beginning was hashed: no digest.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(200000);
        f.write("changed");
    }
    modified(path, listed.modified + 10);
    EXPECT_FALSE(reader.finish(*begun, path, listed));
    EXPECT_FALSE(reader.begin(path, 65536, listed));
}

// A file no longer than the first stage reads is read once: its first digest
// is its whole digest, and finishing it reads nothing (it may be gone).
TEST(FileHash, AShortFileIsReadWholeAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/short";
    const QByteArray data(65536, 'x');
    bytes(path, data);
    const auto listed = expectedOf(path);
    Platform::FileHash::Reader reader;
    const auto begun = reader.begin(path, 65536, listed);
    ASSERT_TRUE(begun);
    EXPECT_TRUE(begun->whole());
    ASSERT_TRUE(QFile::remove(path));
    const auto whole = reader.finish(*begun, path, listed);
    ASSERT_TRUE(whole);
    EXPECT_EQ(Platform::FileHash::hex(*whole), reference(data));
}

// One reader going from folder to folder and back reads each file from its
// own folder, also where one folder's name begins another's.
TEST(FileHash, AReaderFollowsFilesFromFolderToFolder)
{
    QTemporaryDir dir;
    const QStringList paths{"a/f", "ab/f", "a/g", "a/b/f", "f", "ab/f"};
    Platform::FileHash::Reader reader;
    for (const QString &relative : paths) {
        const QString path = dir.path() + u'/' + relative;
        if (!QFile::exists(path))
            bytes(path, relative.toUtf8());
        const auto begun = reader.begin(path, 65536, expectedOf(path));
        ASSERT_TRUE(begun) << qPrintable(relative);
        EXPECT_EQ(Platform::FileHash::hex(begun->digest()), reference(relative.toUtf8())) << qPrintable(relative);
    }
}

namespace {

bool cryptoMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcrypto");
}

} // namespace

// libcrypto costs over a megabyte of resident memory once mapped, so it is
// mapped at the first hash and not at start-up. Checked in a process of its
// own (the threadsafe style runs the test program again for it), where no
// other test has hashed anything yet.
TEST(FileHashDeathTest, TheLibraryIsMappedOnlyWhenTheFirstFileIsHashed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (cryptoMapped())
                std::_Exit(2);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("a"));
            bytes(path, "abc");
            if (sha256(path, std::nullopt) != reference("abc"))
                std::_Exit(3);
            std::_Exit(cryptoMapped() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}
