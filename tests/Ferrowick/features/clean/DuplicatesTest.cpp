/*
 * Checks which files FileScanner groups as duplicates, using real files in a temporary folder.
 * Tests write files, set their times or links, run find() and compare names relative to the
 * folder. Between them they cover contents that differ in a single byte, hard links, files that
 * can't be read, and files changed between walk() and duplicatesAmong(), the two steps that one
 * test runs apart. A larger mixed tree is compared with a plain grouping by whole-file SHA-256.
 */
#include "Ferrowick/features/clean/FileScanner.h"

#include "Platform/support/FileTrees.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace FileTrees;

namespace {

constexpr quint64 kMiB = 1048576;

// i * 31 repeats every 256 bytes, so i >> 9 shifts the values by one per 512 bytes: byte 512 is
// seed + 1. Different seeds give a different first byte.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(seed + i * 31 + (i >> 9));
    return b;
}

// Keeps the order of the set, which matters where oldest first is checked; other callers sort the
// result. The + 1 drops the slash too: with root "/tmp/x", "/tmp/x/a/b" becomes "a/b".
QStringList namesOf(const Core::DuplicateSet &set, const QString &root)
{
    QStringList out;
    for (const auto &f : set.files)
        out << f.path.mid(root.size() + 1);
    return out;
}

// Every set as a sorted list of names below the root, the sets sorted.
QList<QStringList> asNames(const QList<Core::DuplicateSet> &sets, const QString &root)
{
    QList<QStringList> out;
    for (const auto &set : sets) {
        QStringList names = namesOf(set, root);
        names.sort();
        out << names;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each test gets a fresh folder, deleted with the fixture. find() covers the whole folder and
// skips files under 1 MiB unless told otherwise.
class Duplicates : public ::testing::Test {
protected:
    QString at(const QString &name) const { return dir.path() + u'/' + name; }
    QList<Core::DuplicateSet> find(quint64 minimum = kMiB) const
    {
        return FileScanner::duplicates(dir.path(), minimum);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Duplicates, IdenticalFilesFormOneSetNamedByTheirDigestOldestFirst)
{
    const QByteArray data = pattern(2 * kMiB, 1);
    bytes(at("new/copy.bin"), data);
    bytes(at("old/original.bin"), data);
    // The copy was written first and has the name that sorts first, so only these times can put
    // the original ahead of it.
    modified(at("old/original.bin"), 1000000000);
    modified(at("new/copy.bin"), 1100000000);
    const auto sets = find();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].hash, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(namesOf(sets[0], dir.path()), (QStringList{"old/original.bin", "new/copy.bin"}));
    // What could be freed by keeping one file: two files of 2 MiB waste 2 MiB.
    EXPECT_EQ(sets[0].wasted(), 2 * kMiB);
}

TEST_F(Duplicates, FilesDifferingAnywhereAreTold)
{
    QByteArray a = pattern(2 * kMiB, 2);
    QByteArray b = a;
    // Flips one bit of the last byte. All seven files here have the same size, so size alone rules
    // none of them out.
    b[b.size() - 1] = char(b[b.size() - 1] ^ 1);
    bytes(at("a"), a);
    bytes(at("b"), b); // the same beginning, another end
    QByteArray m = a;
    m[m.size() / 2] = char(m[m.size() / 2] ^ 1);
    bytes(at("m"), m); // the same beginning and end, another middle
    const QByteArray three = pattern(2 * kMiB, 3);
    QByteArray other = three;
    other[0] = char(other[0] ^ 1);
    bytes(at("t1"), three);
    bytes(at("t2"), three);
    bytes(at("t3"), three);
    // t4 differs from the other three in its first byte only, so it must not join their set.
    bytes(at("t4"), other);
    const auto sets = find();
    ASSERT_EQ(sets.size(), 1);
    QStringList names = namesOf(sets[0], dir.path());
    names.sort();
    EXPECT_EQ(names, (QStringList{"t1", "t2", "t3"}));
}

TEST_F(Duplicates, SmallFilesAreNeverConsideredAndSetsComeMostWastedFirst)
{
    const QByteArray tiny = pattern(1000, 4);
    bytes(at("tiny1"), tiny);
    bytes(at("tiny2"), tiny);
    // Three of 100 KiB waste 200 KiB; two of 150 KiB waste 150 KiB.
    const QByteArray ten = pattern(100 * 1024, 5);
    const QByteArray fifteen = pattern(150 * 1024, 6);
    bytes(at("f1"), fifteen);
    bytes(at("f2"), fifteen);
    bytes(at("t1"), ten);
    bytes(at("t2"), ten);
    bytes(at("t3"), ten);
    // The limit of 2000 leaves out the 1000-byte pair. Both sets take 300 KiB in total and the
    // pair has the larger files, so only sorting by waste, 2 * 100 against 1 * 150, puts the three
    // files first.
    const auto sets = find(2000);
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].files.size(), 3);
    EXPECT_EQ(sets[0].wasted(), 200u * 1024);
    EXPECT_EQ(sets[1].wasted(), 150u * 1024);
}

TEST_F(Duplicates, TwoNamesOfOneFileAreNeverItsDuplicate)
{
    const QByteArray data = pattern(kMiB + 1, 7);
    bytes(at("a/file"), data);
    // A hard link is a second name for the same data, so removing it would free nothing.
    hardLink(at("a/file"), at("b/same-file"));
    EXPECT_TRUE(find().isEmpty());
    bytes(at("c/real-copy"), data);
    const auto sets = find();
    ASSERT_EQ(sets.size(), 1);
    // Three names now share these contents, but they belong to two files, and the linked one
    // counts once.
    EXPECT_EQ(sets[0].files.size(), 2);
}

TEST_F(Duplicates, AFileThatCannotBeReadLeavesTheOthers)
{
    // QTemporaryDir opens its folder to the owner alone. Without this the scan, run without
    // privileges, could not reach any of the files.
    chmod(dir.path(), 0755);
    const QByteArray data = pattern(kMiB + 5, 8);
    for (const char *n : {"r1", "r2", "locked"}) {
        bytes(at(n), data);
        chmod(at(n), 0644);
    }
    chmod(at("locked"), 0600);
    QList<Core::DuplicateSet> sets;
    // Root could read the locked file despite its mode, so the scan runs without privileges. The
    // result goes to a variable outside, and the checks run afterwards.
    withoutPrivileges([&] { sets = find(); });
    ASSERT_EQ(sets.size(), 1);
    QStringList names = namesOf(sets[0], dir.path());
    names.sort();
    EXPECT_EQ(names, (QStringList{"r1", "r2"}));
}

TEST_F(Duplicates, FilesThatVanishOrChangeAfterTheyWereListedDropOut)
{
    const QByteArray data = pattern(kMiB + 9, 9);
    for (const char *n : {"keep1", "keep2", "vanishes", "grows", "replaced"})
        bytes(at(n), data);
    // Listing and comparing are run apart here, so that files can change in between as they might
    // during a long scan.
    const auto listed = FileScanner::walk(dir.path(), kMiB);
    ASSERT_EQ(listed.size(), 5);
    ASSERT_TRUE(QFile::remove(at("vanishes")));
    {
        // The inner block closes the file, which flushes the tail to disk before the comparison
        // reads it.
        QFile f(at("grows"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("tail");
    }
    ASSERT_TRUE(QFile::remove(at("replaced")));
    bytes(at("replaced"), data); // same name and contents, another file (whatever inode it gets)
    // The new file may be given the old inode number again, so the changed time makes sure it can
    // be told from the one listed.
    modified(at("replaced"), 1000000000);
    const auto sets = FileScanner::duplicatesAmong(listed, kMiB);
    ASSERT_EQ(sets.size(), 1);
    QStringList names = namesOf(sets[0], dir.path());
    names.sort();
    EXPECT_EQ(names, (QStringList{"keep1", "keep2"}));
}

TEST_F(Duplicates, SetsAreExactlyTheFilesOfEqualWholeDigestsOneNameEach)
{
    // Few sizes, so that most files share one; contents that agree in their
    // first 64 KiB and differ only further on; copies across folders; second
    // names of files; empty files. The sets must be what hashing every file
    // whole and grouping by digest gives, each file under its first name.
    const QList<qint64> sizes{0, 1, 4096, 65536, 65537, 200000};
    QHash<QByteArray, QStringList> byDigest;
    QSet<QString> secondNames;
    // Size goes by i % 6 and seed by i % 5, so the 30 combinations come up four times each. Files
    // 4, 34, 64 and 94 all have 65537 bytes and seed 4.
    for (int i = 0; i < 120; ++i) {
        const qint64 size = sizes[i % sizes.size()];
        QByteArray data = pattern(size, char(i % 5)); // five contents per size
        // Splits groups whose size and first 64 KiB agree. Of files 4, 34, 64 and 94, the first
        // and third are altered, leaving two pairs. At 65537 bytes the altered byte is the only
        // one past the first 64 KiB.
        if (size > 65536 && i % 4 == 0)
            data[size - 1] = char(data[size - 1] ^ 0x55); // the same beginning, another end
        const QString name = QStringLiteral("d%1/f%2").arg(i % 7).arg(i);
        bytes(at(name), data);
        byDigest[QCryptographicHash::hash(data, QCryptographicHash::Sha256)] << name;
        if (i % 11 == 0) {
            const QString second = QStringLiteral("links/l%1").arg(i);
            hardLink(at(name), at(second));
            secondNames << second;
        }
    }
    QList<QStringList> expected;
    // Taken by value so that it can be sorted while the hash stays const.
    for (QStringList names : std::as_const(byDigest)) {
        if (names.size() >= 2) {
            names.sort();
            expected << names;
        }
    }
    std::sort(expected.begin(), expected.end());
    // Keeps the comparison from passing on next to nothing, should the sizes or contents above be
    // changed.
    ASSERT_GE(expected.size(), 10);

    // A minimum of 0 lets the empty files in, and they form a set of their own.
    const auto sets = find(0);
    QList<QStringList> found = asNames(sets, dir.path());
    // The walk met each linked file under one of its names: that name
    // stands for it, whichever it is.
    for (QStringList &names : found) {
        for (QString &n : names) {
            // Works out the first name from the link's number: mid(7) of "links/l11" is "11", and
            // 11 % 7 is 4, so it becomes "d4/f11".
            if (secondNames.contains(n))
                n = QStringLiteral("d%1/f%2").arg(n.mid(7).toInt() % 7).arg(n.mid(7));
        }
        names.sort();
    }
    // The renaming can change how the sets compare, so both levels are sorted again.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    for (const auto &set : sets) {
        // The reported hash must be the digest of the whole file, not of a part read to tell files
        // apart.
        const QByteArray digest = QByteArray::fromHex(set.hash.toLatin1());
        EXPECT_TRUE(byDigest.contains(digest)) << set.hash.toStdString();
    }
}

TEST_F(Duplicates, HashesOfMissingEmptyAndShortFiles)
{
    bytes(at("empty"), {});
    bytes(at("ten"), "0123456789");
    EXPECT_FALSE(FileScanner::sha256(at("missing")));
    EXPECT_EQ(FileScanner::sha256(at("empty")),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // A limit beyond the end of the file changes nothing: ten bytes are hashed either way.
    EXPECT_EQ(FileScanner::sha256(at("ten"), 65536), FileScanner::sha256(at("ten")));
}
