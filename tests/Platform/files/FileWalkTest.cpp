/*
 * Builds small trees in a temporary folder and checks which files a walk reports, under which
 * names, sizes and order, and what the listing of a single folder tells. The fixture hands each
 * test a fresh root; the test plants files, links, FIFOs or mounts below it, walks it and compares
 * the outcome. Most path checks go through a helper that sorts, which leaves order out of them, so
 * order has its own test against a plain single-threaded recursion. The mount test skips itself
 * where the machine does not permit mounting.
 */
#include "Platform/files/FileWalk.h"

#include "Platform/support/FileTrees.h"
#include "Platform/support/TmpfsMount.h"

#include <QFile>
#include <QPair>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stop_token>

using namespace FileTrees;
using Platform::FileWalk::File;
using Platform::FileWalk::Options;

namespace {

class FileWalkTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. Otherwise `root` could stay empty,
    // and `root + "/a"` would then be a path at the top of the real file system.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
    }

    // Cuts the root and its slash off each path, so `/tmp/x/a/f` under the root `/tmp/x` becomes
    // `a/f`. The cut goes by the length of `root` even when `from` is given, so `from` has to lie
    // below `root`.
    QStringList walkedPaths(const Options &options, const QString &from = {})
    {
        QStringList paths;
        for (const File &f : Platform::FileWalk::walk(from.isEmpty() ? root : from, options))
            paths << f.path.mid(root.size() + 1);
        // Expected lists must be written in this order too, which compares code units:
        // "a/.hidden/deeper.bin" comes before "keep.bin".
        paths.sort();
        return paths;
    }

    // The two skipped names hold for each test that starts from these options, so a file expected
    // back must not have one of them, nor lie in a folder that does.
    static Options minimum(quint64 bytes)
    {
        Options o;
        o.minimumSize = bytes;
        o.skippedNames = {QStringLiteral("node_modules"), QStringLiteral("Library")};
        return o;
    }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(FileWalkTest, PrunesSkippedNamesAtAnyDepthAndHiddenFoldersOnlyDirectlyBelowTheRoot)
{
    // Each file has 5000 bytes against a minimum of 1000, so size excludes none of them and the
    // names alone decide.
    file(root + "/keep.bin", 5000);
    file(root + "/node_modules/pkg.bin", 5000);
    file(root + "/a/b/node_modules/deep.bin", 5000);
    file(root + "/a/Library", 5000); // a file with a skipped name is not reported either
    file(root + "/Library/inside.bin", 5000);
    file(root + "/.hidden/top.bin", 5000);
    file(root + "/a/.hidden/deeper.bin", 5000);
    // A hidden file directly below the root is left out as well, not just a hidden folder.
    file(root + "/.dotfile", 5000);
    file(root + QStringLiteral("/.Trash-%1/files/gone.bin").arg(::getuid()), 5000);

    EXPECT_EQ(walkedPaths(minimum(1000)), (QStringList{"a/.hidden/deeper.bin", "keep.bin"}));
}

TEST_F(FileWalkTest, MinimumIsInclusiveAndTheSizeIsTheLogicalLength)
{
    file(root + "/exact", 4096);
    file(root + "/short", 4095);
    const auto files = Platform::FileWalk::walk(root, minimum(4096));
    // Fatal, because the lines below index element 0, which an empty list does not have.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].path, root + "/exact");
    EXPECT_EQ(files[0].size, 4096u);
    ASSERT_TRUE(files[0].inode);
    EXPECT_NE(*files[0].inode, 0u);
}

TEST_F(FileWalkTest, NeverFollowsLinksAndSurvivesLinkLoops)
{
    // Lies outside the walked root, so "big.bin" can turn up only if a link is followed.
    QTemporaryDir outside;
    file(outside.path() + "/big.bin", 5000);
    link(outside.path() + "/big.bin", root + "/link-to-file");
    link(outside.path(), root + "/link-to-folder");
    // Two cycles: "a/loop" leads back to the root and "a/b/up" back to "a". A walk that followed
    // either would meet "real.bin" again under ever longer paths.
    link(root, root + "/a/loop");
    link(root + "/a", root + "/a/b/up");
    link(root + "/missing", root + "/dangling");
    file(root + "/a/real.bin", 5000);

    // With a minimum of 0 the links cannot drop out for being small; they have to be left out for
    // being links.
    EXPECT_EQ(walkedPaths(minimum(0)), (QStringList{"a/real.bin"}));
}

TEST_F(FileWalkTest, ARootThatIsALinkToAFolderIsWalkedAndAMissingRootGivesNothing)
{
    QTemporaryDir target;
    file(target.path() + "/in.bin", 10);
    link(target.path(), root + "/home-link");
    const auto files = Platform::FileWalk::walk(root + "/home-link", minimum(0));
    ASSERT_EQ(files.size(), 1);
    // The path keeps the spelling the caller gave, through "home-link", and not that of the link's
    // target.
    EXPECT_EQ(files[0].path, root + "/home-link/in.bin");
    EXPECT_TRUE(Platform::FileWalk::walk(root + "/nowhere", minimum(0)).isEmpty());
}

namespace {

// The files below `folder` as one thread walking depth first meets them: a
// folder's own files in listing order, then each subfolder's in listing
// order; a file with several names under the first.
void walkedInOrder(const QByteArray &folder, QStringList &out, QSet<QPair<dev_t, ino_t>> &seen)
{
    // A failed assertion returns from this call alone; the caller goes on with a partial list.
    DIR *dir = ::opendir(folder.constData());
    ASSERT_TRUE(dir);
    // Held back until the listing ends. That puts a folder's own files ahead of everything below
    // it, and lets the stream be closed before recursing, so one folder is open at a time.
    QList<QByteArray> subfolders;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        // The link itself is examined, not its target, so a link to a folder is never descended
        // into.
        struct stat st {};
        ASSERT_EQ(::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW), 0);
        if (S_ISDIR(st.st_mode))
            subfolders << folder + '/' + name;
        else if (!seen.contains({st.st_dev, st.st_ino})) {
            // Device and inode together identify a file; an inode number alone can repeat on
            // another file system.
            out << QFile::decodeName(folder + '/' + name);
            seen.insert({st.st_dev, st.st_ino});
        }
    }
    ::closedir(dir);
    for (const QByteArray &sub : subfolders)
        walkedInOrder(sub, out, seen);
}

} // namespace

// Folders are listed side by side; what comes out is still the one order of
// a walk depth first, and a file named in many folders is reported under the
// name that walk meets first, however the listing was shared out.
TEST_F(FileWalkTest, ListsInWalkOrderAndKeepsTheFirstNameOfALinkedFile)
{
    // 72 folders of 5 files each, 72 "top" files and one shared file make 433 entries to be put in
    // order.
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 6; ++b) {
            const QString folder = root + QStringLiteral("/a%1/b%2").arg(a).arg(b);
            for (int f = 0; f < 5; ++f)
                file(folder + QStringLiteral("/f%1").arg(f), 1);
            file(root + QStringLiteral("/a%1/top%2").arg(a).arg(b), 1);
        }
    }
    const QString shared = root + "/a5/b3/shared";
    file(shared, 1);
    // Eleven more names for the shared file, one in each other "a" folder: a = 7 goes to "a7/b1",
    // as 7 % 6 is 1. Of the twelve names just one may be reported.
    for (int a = 0; a < 12; ++a) {
        if (a != 5)
            hardLink(shared, root + QStringLiteral("/a%1/b%2/shared").arg(a).arg(a % 6));
    }
    QStringList expected;
    QSet<QPair<dev_t, ino_t>> seen;
    // Needs the finished tree: the listing order is the file system's own and may change as
    // entries are added.
    walkedInOrder(native(root), expected, seen);
    // Repeated, since a mistake in joining folders listed in parallel may show under some timings
    // only.
    for (int round = 0; round < 5; ++round) {
        QStringList walked;
        for (const File &f : Platform::FileWalk::walk(root, minimum(0)))
            walked << f.path;
        ASSERT_EQ(walked, expected) << "round " << round;
    }
}

TEST_F(FileWalkTest, TwoNamesOfOneFileAreOneEntry)
{
    file(root + "/a/first", 5000);
    hardLink(root + "/a/first", root + "/b/second");
    // Only the count is checked, as listing order decides which of the two names is kept.
    EXPECT_EQ(Platform::FileWalk::walk(root, minimum(0)).size(), 1);
}

TEST_F(FileWalkTest, FifosAndSocketsAreNeitherOpenedNorReported)
{
    fifo(root + "/pipe");
    socket(root + "/sock");
    file(root + "/plain", 1);
    // A FIFO opened for reading would block this walk forever.
    EXPECT_EQ(walkedPaths(minimum(0)), (QStringList{"plain"}));
}

TEST_F(FileWalkTest, NamesWithNewlinesAreKeptAndUndecodableNamesPassedOver)
{
    file(root + "/line\nbreak", 10);
    // "bad\xff" would decode to the same text as this valid name; reporting it
    // would point at the wrong file.
    file(root + QStringLiteral("/bad\uFFFD"), 20);
    // Built from bytes, because 0xff never occurs in UTF-8 and a QString could not carry it to the
    // system call.
    const QByteArray undecodable = native(root) + "/bad\xff";
    const int fd = ::open(undecodable.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Sizes tell the files apart where names cannot: 20 is the valid name, 30 the undecodable one
    // that must not be reported.
    ASSERT_EQ(::ftruncate(fd, 30), 0);
    ::close(fd);
    ASSERT_EQ(::mkdir((native(root) + "/dir\xfe").constData(), 0700), 0);
    file(root + QStringLiteral("/dir\uFFFD/inside"), 40);

    QHash<QString, quint64> sizes;
    for (const File &f : Platform::FileWalk::walk(root, minimum(0)))
        sizes.insert(f.path.mid(root.size() + 1), f.size);
    EXPECT_EQ(sizes,
              (QHash<QString, quint64>{
                  {"line\nbreak", 10}, {QStringLiteral("bad\uFFFD"), 20}, {QStringLiteral("dir\uFFFD/inside"), 40}}));
    // Names the temporary folder's own clean-up cannot spell.
    ::unlink(undecodable.constData());
    ::rmdir((native(root) + "/dir\xfe").constData());
}

TEST_F(FileWalkTest, StaysOnTheRootsFileSystemAndMount)
{
    file(root + "/here.bin", 10);
    TmpfsMount other(root + "/tmpfs");
    if (!other.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Written after the mount, so it lands on the tmpfs and not in the folder underneath.
    file(root + "/tmpfs/there.bin", 10);
    // A bind mount of a folder of the same file system is another mount.
    file(root + "/src/bound.bin", 10);
    QDir().mkpath(root + "/bind");
    // A refused bind mount is no reason to skip: "bind" is then an empty folder and the expected
    // list stays the same. Where it succeeds, both sides have the same device number, so comparing
    // devices would not notice it.
    const bool bound =
        ::mount(native(root + "/src").constData(), native(root + "/bind").constData(), nullptr, MS_BIND, nullptr) == 0;
    EXPECT_EQ(walkedPaths(minimum(0)), (QStringList{"here.bin", "src/bound.bin"}));
    // Detached before the temporary folder is cleaned up, so the clean-up does not reach "src" a
    // second time through "bind".
    if (bound)
        ::umount2(native(root + "/bind").constData(), MNT_DETACH);
}

TEST_F(FileWalkTest, SkippedFoldersAreNotEntered)
{
    file(root + "/trash/files/old.bin", 10);
    file(root + "/kept.bin", 10);
    Options o = minimum(0);
    // Takes full paths, where `skippedNames` takes bare names.
    o.skippedFolders = {root + "/trash"};
    EXPECT_EQ(walkedPaths(o), (QStringList{"kept.bin"}));
}

TEST_F(FileWalkTest, AFolderThatCannotBeReadIsPassedOver)
{
    // QTemporaryDir makes its folder for the owner alone, so without this a walk under another
    // identity would already fail at the root.
    chmod(root, 0755);
    file(root + "/open/a.bin", 10);
    file(root + "/closed/b.bin", 10);
    chmod(root + "/open", 0755);
    chmod(root + "/closed", 0700);
    chmod(root + "/open/a.bin", 0644);
    QStringList paths;
    withoutPrivileges([&] { paths = walkedPaths(minimum(0)); });
    EXPECT_EQ(paths, (QStringList{"open/a.bin"}));
}

TEST_F(FileWalkTest, AStopRequestEndsTheWalkAtTheNextCheckWithWhatItHad)
{
    for (int i = 0; i < 120; ++i)
        file(root + QStringLiteral("/f%1").arg(i), 1);
    Options o = minimum(0);
    o.checkEvery = 50;
    std::stop_source stop;
    // Requested before the walk begins, so the count below does not depend on timing.
    stop.request_stop();
    // Entry 50 is where the request is seen: the 49 before it were taken.
    EXPECT_EQ(Platform::FileWalk::walk(root, o, stop.get_token()).size(), 49);
    // The same interval without a stop request loses nothing.
    EXPECT_EQ(Platform::FileWalk::walk(root, o).size(), 120);
}

TEST_F(FileWalkTest, ListsOneFolderWithLinksTold)
{
    file(root + "/f", 1);
    QDir().mkpath(root + "/d");
    link(root + "/d", root + "/l");
    const auto listed = Platform::FileWalk::list(root);
    ASSERT_TRUE(listed);
    QHash<QString, std::pair<bool, bool>> kinds;
    // "l" points to a folder and yet is no directory here: an entry describes the link itself.
    for (const auto &e : *listed)
        kinds.insert(e.name, {e.isDirectory, e.isSymbolicLink});
    EXPECT_EQ(kinds, (QHash<QString, std::pair<bool, bool>>{
                         {"f", {false, false}}, {"d", {true, false}}, {"l", {false, true}}}));
    // A file and a missing path both give no value, which a caller must check before using the
    // list.
    EXPECT_FALSE(Platform::FileWalk::list(root + "/f"));
    EXPECT_FALSE(Platform::FileWalk::list(root + "/missing"));
}
