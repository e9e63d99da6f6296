/*
 * Moves files and folders to the trash of a throwaway home and checks both halves of the result:
 * the item under `files/` and its record under `info/`. A move is asked for by path, together with
 * the `MoveRoot` the item was found in, or in steps: `hold` the root, `open` the item in it, then
 * `moveToTrash`. The answers are variants holding a result or a `Failure` with its reason, which
 * small helpers unpack. Later tests change the tree between listing, opening and moving, and
 * expect a refusal or an undone move wherever a name has come to lead elsewhere. Tests that need
 * mounts or an immutable folder skip where these are not permitted.
 */
#include "Platform/files/FreedesktopTrash.h"

#include "Platform/support/PrivateMounts.h"
#include "Platform/support/TmpfsMount.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::FreedesktopTrash;
using Platform::MoveRoot;

#include "common/Files.h"

using namespace TestFiles;

namespace {

// A fixed local time, so a record can be compared to the letter: it appears as
// 2024-03-05T14:07:09, with no offset.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(14, 7, 9));

void link(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// Records hold resolved paths, and the temporary folder may itself lie behind a link, so expected
// paths are resolved too. A folder that does not exist gives an empty string.
QString canonical(const QString &folder) { return QFileInfo(folder).canonicalFilePath(); }

// Gives the new location, or marks the test failed and returns an empty string. The test goes on
// after that, so the caller's own comparison usually fails as well and shows which path was
// expected.
QString movedTo(const FreedesktopTrash::Outcome &outcome)
{
    if (const auto *m = std::get_if<FreedesktopTrash::Moved>(&outcome))
        return m->location;
    ADD_FAILURE() << "not moved: " << qPrintable(std::get<FreedesktopTrash::Failure>(outcome).reason);
    return {};
}

// The counterpart of `movedTo`: an unexpected move is recorded as a failure and gives an empty
// reason. That is why tests that do not fix the wording still check that the reason is not empty.
QString failureOf(const FreedesktopTrash::Outcome &outcome)
{
    if (const auto *f = std::get_if<FreedesktopTrash::Failure>(&outcome))
        return f->reason;
    ADD_FAILURE() << "moved unexpectedly to " << qPrintable(std::get<FreedesktopTrash::Moved>(outcome).location);
    return {};
}

// Each test gets its own home with a "work" folder inside it. Unless something is mounted in
// between, both lie on one file system, so items from "work" go to the home trash.
class FreedesktopTrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        work = home.path() + "/work";
        QDir().mkpath(work);
    }
    // Reads the environment at each call. It has to point into `home` by then, or the moves would
    // end in the trash of whoever runs the tests.
    FreedesktopTrash trash() const { return FreedesktopTrash(Platform::Paths::fromEnvironment(), ::getuid()); }
    // Moves the item from inside the folder it lies in.
    FreedesktopTrash::Outcome moveOut(const QString &path) const
    {
        // The parent is taken from the text of the path, without a look at the disk, so missing
        // items and relative paths get as far as the move and are refused there.
        return trash().moveToTrash(MoveRoot::at(QFileInfo(path).path()), path, kWhen);
    }
    QString homeTrash() const { return home.dataHome() + "/Trash"; }

    TempHome home;
    QString work;
};

} // namespace

TEST_F(FreedesktopTrashTest, MovesFileAndFolderWithEncodedPathAndLocalDate)
{
    // A space, a percent sign and a letter outside ASCII: the names in `files/` and `info/` keep
    // them as they are, while the record's path turns them into %20, %25 and the two UTF-8 bytes
    // %C3%A9.
    const QString file = work + "/a b%é.txt";
    writeFile(file, "hello");
    writeFile(work + "/folder/inner/x.txt", "x");

    const auto fileOutcome = moveOut(file);
    EXPECT_EQ(movedTo(fileOutcome), homeTrash() + "/files/a b%é.txt");
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(readFile(homeTrash() + "/files/a b%é.txt"), "hello");
    EXPECT_EQ(std::get<FreedesktopTrash::Moved>(fileOutcome).infoPath, homeTrash() + "/info/a b%é.txt.trashinfo");
    // Compares the whole record, down to the final newline. The folder part is inserted without
    // encoding, so this relies on a temporary path with no characters that need it.
    EXPECT_EQ(readFile(homeTrash() + "/info/a b%é.txt.trashinfo"),
              "[Trash Info]\nPath=" + canonical(work).toUtf8() +
                  "/a%20b%25%C3%A9.txt\nDeletionDate=2024-03-05T14:07:09\n");

    EXPECT_EQ(movedTo(moveOut(work + "/folder")), homeTrash() + "/files/folder");
    EXPECT_FALSE(QFileInfo::exists(work + "/folder"));
    EXPECT_EQ(readFile(homeTrash() + "/files/folder/inner/x.txt"), "x");
    // The newlines on both sides pin the complete line; a longer path that merely starts the same
    // would not match.
    EXPECT_TRUE(
        readFile(homeTrash() + "/info/folder.trashinfo").contains("\nPath=" + canonical(work).toUtf8() + "/folder\n"));
}

TEST_F(FreedesktopTrashTest, SymbolicLinkIsMovedNotItsTarget)
{
    writeFile(work + "/target.txt");
    // The target is relative, so the link no longer resolves once it lies in `files/`. The check
    // below still holds, since `isSymLink` looks at the link and not at what it leads to.
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(work + "/link").constData()), 0);
    EXPECT_EQ(movedTo(moveOut(work + "/link")), homeTrash() + "/files/link");
    EXPECT_TRUE(QFileInfo(homeTrash() + "/files/link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(work + "/target.txt"));
}

TEST_F(FreedesktopTrashTest, TakenNamesGetNumberedAndNothingIsOverwritten)
{
    struct Row {
        const char *name;
        QStringList expected; // names in files/ after trashing the item once per entry
    };
    // report.3.pdf sits in files/ without an info file (left by another program):
    // the claim of its info succeeds, the move is refused, and the next number is used.
    writeFile(homeTrash() + "/files/report.3.pdf", "planted");
    // A number goes before the last suffix, so "archive.tar.gz" becomes "archive.tar.2.gz", and a
    // leading dot starts no suffix, so ".profile" becomes ".profile.2". The third "report.pdf"
    // finds the plain name and 2 taken by the rounds before it and 3 by the planted file, and ends
    // as "report.4.pdf".
    TestTable::forEach<Row>({{"report.pdf", {"report.pdf", "report.2.pdf", "report.4.pdf"}},
                             {".profile", {".profile", ".profile.2"}},
                             {"archive.tar.gz", {"archive.tar.gz", "archive.tar.2.gz"}},
                             {"notes", {"notes", "notes.2"}}},
                            [&](const Row &row) {
                                for (const QString &expected : row.expected) {
                                    // The item is made anew under the same name each round, with
                                    // the name it should get as its content. Reading that back
                                    // shows that each file kept its own data and none replaced
                                    // another.
                                    writeFile(work + "/" + row.name, expected.toUtf8());
                                    EXPECT_EQ(movedTo(moveOut(work + "/" + row.name)),
                                              homeTrash() + "/files/" + expected);
                                    EXPECT_EQ(readFile(homeTrash() + "/files/" + expected), expected.toUtf8());
                                    EXPECT_TRUE(QFileInfo::exists(homeTrash() + "/info/" + expected + ".trashinfo"));
                                }
                            });
    EXPECT_EQ(readFile(homeTrash() + "/files/report.3.pdf"), "planted");
    // The record claimed for number 3 must go again when the move to that name is refused, or it
    // would describe the planted file.
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + "/info/report.3.pdf.trashinfo"));
}

TEST_F(FreedesktopTrashTest, LongNameIsShortenedSoItsInfoFits)
{
    // 254 bytes, which fits the usual limit of 255 for one name. With the 10 bytes of ".trashinfo"
    // it would be 264, so the name has to shrink although the item itself would fit.
    const QString name = QString(250, u'n') + ".txt";
    writeFile(work + "/" + name);
    const QString location = movedTo(moveOut(work + "/" + name));
    const QString trashName = QFileInfo(location).fileName();
    EXPECT_TRUE(trashName.endsWith(".txt"));
    // Measured in encoded bytes, since the limit counts bytes and not characters.
    EXPECT_LE(QFile::encodeName(trashName + ".trashinfo").size(), 255);
    EXPECT_TRUE(QFileInfo::exists(location));
    EXPECT_TRUE(QFileInfo::exists(homeTrash() + "/info/" + trashName + ".trashinfo"));
}

TEST_F(FreedesktopTrashTest, FailuresLeaveTheItemAndNoInfoBehind)
{
    EXPECT_EQ(failureOf(moveOut(work + "/missing.txt")), "No such file or directory");
    // For a relative path and for "/" only a refusal with some reason is required; the wording is
    // left open.
    EXPECT_FALSE(failureOf(moveOut("relative/path.txt")).isEmpty());
    EXPECT_FALSE(failureOf(moveOut("/")).isEmpty());

    // The folder holding the Trash cannot go into it.
    writeFile(home.dataHome() + "/keep.txt");
    // ".local" contains the data home and with it the trash, so the destination would lie inside
    // the item being moved.
    EXPECT_EQ(failureOf(moveOut(home.path() + "/.local")), "The Trash cannot be moved into itself.");
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + "/keep.txt"));
    // Covers all four refusals above: none of them may leave a record.
    EXPECT_TRUE(QDir(homeTrash() + "/info").isEmpty());
}

TEST_F(FreedesktopTrashTest, RefusedRenameRemovesOnlyItsOwnInfo)
{
    // A folder whose entries cannot be renamed: immutable for root, read-only
    // for anyone else.
    const QString locked = work + "/locked";
    writeFile(locked + "/item.txt", "stay");
    // A record that was there before. Cleaning up after the failed move may take away the new
    // record alone.
    writeFile(homeTrash() + "/info/other.trashinfo", "someone else's");
    const QByteArray lockedPath = QFile::encodeName(locked);
    // Also tells the two ways of locking apart: it stays -1 when the folder was locked by its
    // mode, and the unlocking below goes by that.
    int fd = -1;
    int oldFlags = 0;
    // Root is not held back by mode bits, so a read-only folder would not stop the rename; the
    // immutable flag does.
    if (::getuid() == 0) {
        fd = ::open(lockedPath.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The conditions run in order and stop at the first failure. The old flags are saved only
        // after they were read, and before the immutable bit is added, so that exactly the earlier
        // state can be put back.
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
            (oldFlags = flags, flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
            if (fd >= 0)
                ::close(fd);
            GTEST_SKIP() << "cannot make a folder immutable here";
        }
    } else {
        ASSERT_EQ(::chmod(lockedPath.constData(), 0555), 0);
    }

    const QString reason = failureOf(moveOut(locked + "/item.txt"));

    // Unlocked before any check, so the temporary folder can be removed whatever the checks find.
    if (fd >= 0) {
        ::ioctl(fd, FS_IOC_SETFLAGS, &oldFlags);
        ::close(fd);
    } else {
        ::chmod(lockedPath.constData(), 0755);
    }
    // The immutable flag gives the first reason, missing write permission the second.
    EXPECT_TRUE(reason == "Operation not permitted" || reason == "Permission denied") << qPrintable(reason);
    EXPECT_EQ(readFile(locked + "/item.txt"), "stay");
    // Hidden files are listed too, so a leftover record whose name starts with a dot would show.
    EXPECT_EQ(QDir(homeTrash() + "/info").entryList(QDir::Files | QDir::Hidden), QStringList{"other.trashinfo"});
    EXPECT_TRUE(QDir(homeTrash() + "/files").isEmpty());
}

TEST_F(FreedesktopTrashTest, CreatesMissingTrashFoldersPrivate)
{
    // A data home that does not exist yet: everything is created, nothing
    // lands anywhere else (such as a files/ folder in the working directory).
    Platform::Paths paths = Platform::Paths::fromEnvironment();
    // Changed in this copy alone and not in the environment, which is why the move below builds
    // its own `FreedesktopTrash` instead of calling `trash()`.
    paths.dataHome = home.path() + "/fresh/share";
    writeFile(work + "/a.txt");
    const QString cwdFiles = QDir::currentPath() + "/files";
    // The working directory may already have such a folder, so the test compares before and after
    // instead of asking for none.
    const bool cwdHadFiles = QFileInfo::exists(cwdFiles);

    EXPECT_EQ(movedTo(FreedesktopTrash(paths, ::getuid()).moveToTrash(MoveRoot::at(work), work + "/a.txt", kWhen)),
              home.path() + "/fresh/share/Trash/files/a.txt");
    for (const char *folder :
         {"/fresh/share", "/fresh/share/Trash", "/fresh/share/Trash/files", "/fresh/share/Trash/info"}) {
        SCOPED_TRACE(folder);
        // The data home itself is included: it is created on the way and has to be as private as
        // the trash inside it.
        EXPECT_EQ(modeOf(home.path() + folder), 0700u);
    }
    EXPECT_EQ(QFileInfo::exists(cwdFiles), cwdHadFiles);
}

TEST_F(FreedesktopTrashTest, ItemOnAnotherFileSystemGoesToItsOwnTrashWithoutCopy)
{
    const QString mountPoint = home.path() + "/mnt";
    TmpfsMount tmpfs(mountPoint);
    if (!tmpfs.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString uid = QString::number(::getuid());

    // The rows share one mount and build on each other, so their order matters: the second creates
    // the shared folder, and the third only changes its mode.
    struct Row {
        const char *name;
        std::function<void()> prepare;
        QString trashFolder;
    };
    const QString shared = mountPoint + "/.Trash";
    // Without a usable shared folder the trash is ".Trash-" plus the user id at the top of the
    // mount. Mode 0777 does not make ".Trash" usable, as anyone could then rename or delete
    // another user's entries; with 01777 the trash is a folder inside it named after the user id.
    TestTable::forEach<Row>({{"no shared trash", [] {}, mountPoint + "/.Trash-" + uid},
                             {"shared trash without sticky bit",
                              [&] { QDir().mkpath(shared), ::chmod(QFile::encodeName(shared).constData(), 0777); },
                              mountPoint + "/.Trash-" + uid},
                             {"shared trash with sticky bit",
                              [&] { ::chmod(QFile::encodeName(shared).constData(), 01777); }, shared + "/" + uid}},
                            [&](const Row &row) {
                                row.prepare();
                                const QString item = mountPoint + "/data.bin";
                                writeFile(item, row.name);
                                // Taken before the move: a rename keeps the inode, while a copy to
                                // another file system would get a new one.
                                const ino_t inode = inodeOf(item);
                                const QString location = movedTo(moveOut(item));
                                EXPECT_EQ(location, row.trashFolder + "/files/data.bin");
                                EXPECT_EQ(inodeOf(location), inode); // renamed, not copied
                                EXPECT_FALSE(QFileInfo::exists(item));
                                EXPECT_EQ(modeOf(row.trashFolder), 0700u);
                                // The record holds the full path, not one relative to the top of
                                // the mount.
                                EXPECT_TRUE(readFile(row.trashFolder + "/info/data.bin.trashinfo")
                                                .contains("\nPath=" + QFile::encodeName(item) + "\n"));
                                // Re-trashing later rows must not collide with earlier ones.
                                QFile::rename(location, location + ".done");
                                QFile::rename(row.trashFolder + "/info/data.bin.trashinfo",
                                              row.trashFolder + "/info/done.trashinfo");
                            });
    // None of the three rows may fall back to the home trash, which lies on another file system
    // and could be reached by copying only.
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + "/files/data.bin"));
}

TEST_F(FreedesktopTrashTest, SymlinkedSharedTrashIsIgnored)
{
    const QString mountPoint = home.path() + "/mnt";
    TmpfsMount tmpfs(mountPoint);
    if (!tmpfs.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // The link's target gets the sticky bit, so it would qualify as a shared trash. Being reached
    // through a link is then the one thing that rules it out.
    QDir().mkpath(mountPoint + "/elsewhere");
    ::chmod(QFile::encodeName(mountPoint + "/elsewhere").constData(), 01777);
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(mountPoint + "/.Trash").constData()), 0);
    writeFile(mountPoint + "/x.txt");
    EXPECT_EQ(movedTo(moveOut(mountPoint + "/x.txt")),
              mountPoint + "/.Trash-" + QString::number(::getuid()) + "/files/x.txt");
    // Not even a folder for the user may have been created behind the link.
    EXPECT_TRUE(QDir(mountPoint + "/elsewhere").isEmpty());
}

TEST_F(FreedesktopTrashTest, ItemWhoseFileSystemHasNoUsableTrashStaysAndIsNotCopiedHome)
{
    const QString mountPoint = home.path() + "/mnt";
    TmpfsMount tmpfs(mountPoint);
    if (!tmpfs.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // Written while the mount still takes writes; the remount below then keeps a trash folder from
    // being created on it.
    writeFile(mountPoint + "/kept.txt", "kept");
    if (!tmpfs.makeReadOnly())
        GTEST_SKIP() << "cannot remount read-only";

    // The wording is left open; what counts is that the item stays and neither it nor a record
    // turns up in the home trash.
    EXPECT_FALSE(failureOf(moveOut(mountPoint + "/kept.txt")).isEmpty());
    EXPECT_EQ(readFile(mountPoint + "/kept.txt"), "kept");
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + "/files/kept.txt"));
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + "/info/kept.txt.trashinfo"));

    // A mount point itself is never moved.
    EXPECT_EQ(failureOf(moveOut(mountPoint)), "A mount point cannot be moved to the Trash.");
}

// Links above the folder an item was found in are where that folder lives;
// below it, the way to an item never passes through one.
TEST_F(FreedesktopTrashTest, LinksAboveTheRootAreResolvedAndLinksBelowItRefused)
{
    writeFile(work + "/real/a.txt", "a");
    writeFile(work + "/real/c.txt", "c");
    writeFile(work + "/deep/sub/b.txt", "b");
    writeFile(work + "/plain.txt");
    // The relative "lnk" leads to "real", the absolute "mid" to "deep", and "chain" to "real" by
    // way of "lnk". The last two links lead to nothing and to a plain file.
    link("real", work + "/lnk");
    link(work + "/deep", work + "/mid");
    link("lnk", work + "/chain");
    link("nowhere", work + "/dangling");
    link("plain.txt", work + "/filelink");
    const QString real = canonical(work);

    // The same link can be fine or refused, depending on whether it belongs to `root` or only to
    // the rest of `path`: "lnk/a.txt" opens with the root "work/lnk" and is refused with the root
    // "work".
    struct Row {
        const char *name;
        QString root;
        QString path;
        QString resolved; // the item's path read back; empty when the open fails
        QString reason;
    };
    const QString throughLink = "The way to it passes through a link.";
    // The three rows that succeed each use a file of their own, since a moved file is gone for the
    // rows after it.
    TestTable::forEach<Row>(
        {{"a root through a link beside it", work + "/lnk", work + "/lnk/a.txt", real + "/real/a.txt", {}},
         {"a root through an absolute link", work + "/mid/sub", work + "/mid/sub/b.txt", real + "/deep/sub/b.txt", {}},
         {"a root through a link to a link", work + "/chain", work + "/chain/c.txt", real + "/real/c.txt", {}},
         {"a link below the root", work, work + "/lnk/a.txt", {}, throughLink},
         {"a link two folders below the root", work, work + "/mid/sub/b.txt", {}, throughLink},
         {"a dangling link below the root", work, work + "/dangling/x", {}, throughLink},
         {"a link to a file below the root", work, work + "/filelink/x", {}, throughLink},
         {"a dangling root",
          work + "/dangling",
          work + "/dangling/x",
          {},
          "Its folder has changed since it was listed; look again."}},
        [&](const Row &row) {
            const auto held = FreedesktopTrash::hold(MoveRoot::at(row.root));
            // Starts as a failure because the variant needs some value. It then takes either the
            // refusal of `hold` or the answer of `open`, so the checks below need not know which
            // step refused: a dangling root already fails at `hold`, or at the latest at `open`.
            FreedesktopTrash::Opened opened = FreedesktopTrash::Failure{};
            if (const auto *f = std::get_if<FreedesktopTrash::Failure>(&held))
                opened = *f;
            else
                opened = FreedesktopTrash::open(std::get<FreedesktopTrash::HeldRoot>(held), row.path);
            if (row.resolved.isEmpty()) {
                ASSERT_TRUE(std::holds_alternative<FreedesktopTrash::Failure>(opened));
                EXPECT_EQ(std::get<FreedesktopTrash::Failure>(opened).reason, row.reason);
                // Leaves this row only; the table goes on with the next one.
                return;
            }
            ASSERT_TRUE(std::holds_alternative<FreedesktopTrash::Item>(opened))
                << qPrintable(std::get<FreedesktopTrash::Failure>(opened).reason);
            const auto &item = std::get<FreedesktopTrash::Item>(opened);
            // Links in the root are replaced by the folder they lead to, and the record written
            // later carries this same path.
            EXPECT_EQ(item.path(), row.resolved);
            const auto outcome = trash().moveToTrash(item, kWhen);
            const QString name = QFileInfo(row.resolved).fileName();
            EXPECT_EQ(movedTo(outcome), homeTrash() + "/files/" + name);
            EXPECT_FALSE(exists(row.resolved));
            EXPECT_TRUE(readFile(homeTrash() + "/info/" + name + ".trashinfo")
                            .contains("\nPath=" + QFile::encodeName(row.resolved) + "\n"));
        });
    // One record for each of the three moves; the five refused rows left none.
    EXPECT_EQ(QDir(homeTrash() + "/info").entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(exists(work + "/plain.txt"));
}

// What was found in a folder moves only from inside that folder as it was
// found: every way a name could lead elsewhere by the time of the move is
// refused, and the thesis it would lead to stays.
TEST_F(FreedesktopTrashTest, AnItemMovesOnlyFromInsideTheFolderItWasFoundIn)
{
    const QString thesis = work + "/thesis";
    // One folder deeper than the thesis, so that a row can also rename the folder above the root.
    const QString cache = work + "/p/cache";
    auto rename = [&](const QString &from, const QString &to) {
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    };
    struct Row {
        const char *name;
        QString path;                      // what the list said to move
        std::function<void()> afterListed; // what happens before the move
        QString reason;                    // empty: it moves, and it is the cache's own item
    };
    const QString outside = "It is not inside the folder it was found in.";
    const QString changed = "Its folder has changed since it was listed; look again.";
    // The first path starts with the root as text, yet its two ".." climb from "work/p/cache" to
    // "work" and end at the thesis. The second, in "cachex", starts with the same letters but lies
    // in another folder. A plain comparison of prefixes would let both through.
    TestTable::forEach<Row>({{"a name with \"..\"", cache + "/../../thesis/ch1.tex", [] {}, outside},
                             {"a folder beside the root whose name starts like it", cache + "x/ch1.tex",
                              [&] { writeFile(cache + "x/ch1.tex", "cache"); }, outside},
                             {"the root itself", cache, [] {}, outside},
                             {"an empty name", cache + "//ch1.tex", [] {}, outside},
                             {"the root swapped for a link", cache + "/ch1.tex",
                              [&] {
                                  // From here on the name of the root leads to the thesis, where a
                                  // "ch1.tex" exists as well. Going by name alone, the move would
                                  // find a file and take the wrong one.
                                  rename(cache, cache + ".old");
                                  link(thesis, cache);
                              },
                              changed},
                             {"the root renamed away and another folder renamed in", cache + "/ch1.tex",
                              [&] {
                                  rename(cache, cache + ".old");
                                  rename(thesis, cache);
                              },
                              changed},
                             {"a folder above the root renamed and another put in its place", cache + "/ch1.tex",
                              [&] {
                                  // The root keeps its full path, but both "p" and "cache" are
                                  // other folders now. The new "p" has to be made first, as a
                                  // rename does not create the parent it moves into.
                                  rename(work + "/p", work + "/p.old");
                                  QDir().mkpath(work + "/p");
                                  rename(thesis, cache);
                              },
                              changed},
                             {"a link in the middle", cache + "/a/ch1.tex", [&] { link(thesis, cache + "/a"); },
                              "The way to it passes through a link."},
                             {"a hard link to a file outside",
                              cache + "/hard.tex",
                              [&] {
                                  // A hard link is a name of its own inside the cache. Moving it
                                  // takes away that name alone, so this row succeeds and the
                                  // thesis still has its chapter.
                                  ASSERT_EQ(::link(QFile::encodeName(thesis + "/ch1.tex").constData(),
                                                   QFile::encodeName(cache + "/hard.tex").constData()),
                                            0);
                              },
                              {}},
                             {"an untouched item", cache + "/ch1.tex", [] {}, {}}},
                            [&](const Row &row) {
                                // Each row starts from a fresh tree, since the one before may have
                                // renamed or linked its folders.
                                ASSERT_TRUE(QDir(work).removeRecursively());
                                writeFile(thesis + "/ch1.tex", "thesis");
                                writeFile(cache + "/ch1.tex", "cache");
                                // Has to be taken before `afterListed` runs: it stands for the
                                // folder as it was found, against which the move compares what the
                                // name leads to later.
                                const MoveRoot root = MoveRoot::at(cache, MoveRoot::Kind::cache);
                                ASSERT_TRUE(root.valid());
                                // The thesis folder itself, wherever its name goes.
                                const int thesisFd =
                                    ::open(QFile::encodeName(thesis).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                                ASSERT_GE(thesisFd, 0);
                                row.afterListed();

                                const auto outcome = trash().moveToTrash(root, row.path, kWhen);
                                if (row.reason.isEmpty())
                                    EXPECT_FALSE(movedTo(outcome).isEmpty());
                                else
                                    EXPECT_EQ(failureOf(outcome), row.reason);
                                // Looked up through the descriptor, because some rows rename the
                                // thesis folder and a path would then lead to another place.
                                EXPECT_EQ(::faccessat(thesisFd, "ch1.tex", F_OK, AT_SYMLINK_NOFOLLOW), 0)
                                    << "the thesis lost its chapter";
                                ::close(thesisFd);
                                // Emptied so that "ch1.tex" is free again and no record is carried
                                // into the next row.
                                QDir(homeTrash()).removeRecursively();
                            });
}

// A mount is no part of the folder it appears in: neither one on the way to
// an item, nor one that appears on a cache folder after it was measured.
TEST_F(FreedesktopTrashTest, AMountOnTheWayOrOnACacheFolderIsRefused)
{
    PrivateMounts mounts;
    if (!mounts.usable())
        GTEST_SKIP() << "mounting is not permitted here";
    const QString thesis = work + "/thesis";
    const QString cache = work + "/cache";
    writeFile(thesis + "/ch1.tex", "thesis");
    writeFile(cache + "/ch1.tex", "cache");
    // Both roots are taken before anything is mounted, so they describe the plain folder. They
    // differ in kind alone.
    const MoveRoot asCache = MoveRoot::at(cache, MoveRoot::Kind::cache);
    const MoveRoot asFolder = MoveRoot::at(cache);

    // A single mount gives two refusals: an item behind it is reached by crossing into another
    // mount, while "inner" itself is a mount point.
    ASSERT_TRUE(mounts.bind(thesis, cache + "/inner"));
    EXPECT_EQ(failureOf(trash().moveToTrash(asFolder, cache + "/inner/ch1.tex", kWhen)),
              "The way to it crosses into another mount.");
    EXPECT_EQ(failureOf(trash().moveToTrash(asFolder, cache + "/inner", kWhen)),
              "A mount point cannot be moved to the Trash.");
    // Taken off before the next mount, so that each refusal has one cause.
    ASSERT_TRUE(mounts.unmount(cache + "/inner"));

    // The same folder seen again at its own place: its name still resolves
    // there and it is still the folder measured, yet it is a mount.
    ASSERT_TRUE(mounts.bind(cache, cache));
    EXPECT_EQ(failureOf(trash().moveToTrash(asCache, cache + "/ch1.tex", kWhen)),
              "Another folder is mounted on its folder.");
    ASSERT_TRUE(mounts.unmount(cache));
    // Other files mounted on it: not the folder measured.
    ASSERT_TRUE(mounts.bind(thesis, cache));
    EXPECT_EQ(failureOf(trash().moveToTrash(asCache, cache + "/ch1.tex", kWhen)),
              "Its folder has changed since it was listed; look again.");
    EXPECT_EQ(failureOf(trash().moveToTrash(asFolder, cache + "/ch1.tex", kWhen)),
              "Its folder has changed since it was listed; look again.");
    ASSERT_TRUE(mounts.unmount(cache));

    // Read after the last unmount, as until then the name of the cache shows the files of the
    // thesis.
    EXPECT_EQ(readFile(thesis + "/ch1.tex"), "thesis");
    EXPECT_EQ(readFile(cache + "/ch1.tex"), "cache");
}

TEST_F(FreedesktopTrashTest, TheHeldFolderIsMovedFromAfterItsNameBecomesALink)
{
    writeFile(work + "/held/x.txt", "held");
    writeFile(work + "/elsewhere/x.txt", "elsewhere");
    link(work + "/elsewhere", work + "/swap");
    const auto held = FreedesktopTrash::hold(MoveRoot::at(work));
    ASSERT_TRUE(std::holds_alternative<FreedesktopTrash::HeldRoot>(held));
    const auto &root = std::get<FreedesktopTrash::HeldRoot>(held);
    // From this step on the move no longer depends on the name "held": the item stays tied to the
    // folder opened here, whatever is renamed afterwards.
    FreedesktopTrash::Opened opened = FreedesktopTrash::open(root, work + "/held/x.txt");
    ASSERT_TRUE(std::holds_alternative<FreedesktopTrash::Item>(opened));
    const auto &item = std::get<FreedesktopTrash::Item>(opened);
    EXPECT_EQ(item.path(), canonical(work) + "/held/x.txt");

    // "held" now names a link to the other folder, and the folder is "swap".
    const QByteArray folder = QFile::encodeName(work);
    // Exchanges the two names in one step, so there is no moment at which "held" is missing. A
    // move going by name would now follow the link and take the file in "elsewhere".
    ASSERT_EQ(::renameat2(AT_FDCWD, folder + "/held", AT_FDCWD, folder + "/swap", RENAME_EXCHANGE), 0);

    EXPECT_EQ(movedTo(trash().moveToTrash(item, kWhen)), homeTrash() + "/files/x.txt");
    EXPECT_EQ(readFile(homeTrash() + "/files/x.txt"), "held");
    EXPECT_EQ(readFile(work + "/elsewhere/x.txt"), "elsewhere");
    // The folder opened before is called "swap" now, and the file is gone from there: it was moved
    // out of that folder and not out of the one the old name leads to.
    EXPECT_FALSE(exists(work + "/swap/x.txt"));
    // The record is the path that was judged: where the item was when its folder was opened.
    EXPECT_TRUE(readFile(homeTrash() + "/info/x.txt.trashinfo")
                    .contains("\nPath=" + QFile::encodeName(canonical(work)) + "/held/x.txt\n"));

    // A folder removed after it was opened has nowhere to be judged or moved from.
    writeFile(work + "/gone/y.txt");
    FreedesktopTrash::Opened gone = FreedesktopTrash::open(root, work + "/gone/y.txt");
    ASSERT_TRUE(std::holds_alternative<FreedesktopTrash::Item>(gone));
    // The item still refers to the folder after it is removed, but a removed folder has no
    // entries, so the lookup of "y.txt" fails.
    ASSERT_TRUE(QDir(work + "/gone").removeRecursively());
    EXPECT_EQ(failureOf(trash().moveToTrash(std::get<FreedesktopTrash::Item>(gone), kWhen)),
              "No such file or directory");
}

// Another folder exchanged into the item's name after the last look and
// before the rename: what arrived in the Trash is not the file listed, so it
// goes back under that name, its .trashinfo goes, and the move fails.
TEST_F(FreedesktopTrashTest, AFileSwappedIntoTheItemsNameWhileItMovesGoesBack)
{
    writeFile(work + "/cache/http/cached.bin", "cache");
    writeFile(home.path() + "/thesis/ch1.tex", "thesis");
    const auto held = FreedesktopTrash::hold(MoveRoot::at(work + "/cache", MoveRoot::Kind::cache));
    ASSERT_TRUE(std::holds_alternative<FreedesktopTrash::HeldRoot>(held));
    FreedesktopTrash::Opened opened =
        FreedesktopTrash::open(std::get<FreedesktopTrash::HeldRoot>(held), work + "/cache/http");
    ASSERT_TRUE(std::holds_alternative<FreedesktopTrash::Item>(opened));
    auto &item = std::get<FreedesktopTrash::Item>(opened);
    // Records which file system object was listed under this name. The move compares it with what
    // really arrived in the trash, which is how a swap of the name shows.
    item.listed = Platform::FileIdentity::of(work + "/cache/http");
    ASSERT_TRUE(item.listed);

    // Afterwards "http" in the cache leads to the thesis folder, while the folder that was listed
    // lies at "thesis" in the home.
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(work + "/cache/http").constData(), AT_FDCWD,
                          QFile::encodeName(home.path() + "/thesis").constData(), RENAME_EXCHANGE),
              0);
    EXPECT_EQ(failureOf(trash().moveToTrash(item, kWhen)), "It has been replaced since it was listed.");
    // Putting back means back to the name it was taken from: the thesis returns to "cache/http"
    // and not to where it lay before the exchange.
    EXPECT_EQ(readFile(work + "/cache/http/ch1.tex"), "thesis");
    EXPECT_EQ(readFile(home.path() + "/thesis/cached.bin"), "cache");
    // Neither the item that arrived by mistake nor its record may remain.
    EXPECT_TRUE(QDir(homeTrash() + "/files").isEmpty());
    EXPECT_TRUE(QDir(homeTrash() + "/info").isEmpty());

    // Still the file listed: it moves.
    item.listed = Platform::FileIdentity::of(work + "/cache/http");
    EXPECT_EQ(movedTo(trash().moveToTrash(item, kWhen)), homeTrash() + "/files/http");
}

// The home Trash, or its files/ or info/ folder, a link to the user's own
// files: nothing is put there, and the item stays.
TEST_F(FreedesktopTrashTest, AHomeTrashReachedThroughALinkIsNotUsed)
{
    const QString documents = home.path() + "/Documents";
    // One row for each of the three places where a link can stand; the refusal is the same for all
    // of them.
    struct Row {
        const char *name;
        QString linked; // which folder of the Trash is a link to the documents
    };
    TestTable::forEach<Row>(
        {{"the Trash", homeTrash()},
         {"its files/ folder", homeTrash() + "/files"},
         {"its info/ folder", homeTrash() + "/info"}},
        [&](const Row &row) {
            writeFile(documents + "/letter.odt", "letter");
            writeFile(work + "/old.iso", "iso");
            // Makes just the folder above the link: the data home in the first row, the trash
            // itself in the other two. The link can then take the place of the folder under test.
            QDir().mkpath(QFileInfo(row.linked).path());
            link(documents, row.linked);

            EXPECT_EQ(failureOf(moveOut(work + "/old.iso")), "The Trash for this item could not be opened.");
            EXPECT_EQ(readFile(work + "/old.iso"), "iso");
            // One entry only: neither the item, nor a record, nor a new `files/` or `info/` folder
            // was put behind the link.
            EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"letter.odt"});
            // Removes the link and not the documents it leads to. It has to go first, so that
            // clearing the trash afterwards cannot pass through it; in the first row nothing is
            // left to clear by then, which counts as success.
            ASSERT_TRUE(QFile::remove(row.linked));
            ASSERT_TRUE(QDir(homeTrash()).removeRecursively());
        });
}
