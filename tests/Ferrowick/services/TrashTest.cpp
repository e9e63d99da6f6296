/*
 * Moves real files of a temporary home with Trash::move and checks the counts, the failure lines
 * and what lies in the Trash afterwards; Trash::allocatedSize and Trash::isReadable are tested as
 * well. A move takes a Trash::Root, the paths, sizes measured beforehand, a strict flag and, in
 * some tests, the identities the files had when they were listed. The fixture supplies the home,
 * and at() builds paths below it. The last two tests run moves against a thread that keeps
 * exchanging names; they hold folder descriptors, so that set-up, checks and clean-up reach the
 * same folders whatever their names are at that moment.
 */
#include "Ferrowick/services/Trash.h"

#include "Platform/support/TmpfsMount.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/Files.h"

using namespace TestFiles;

namespace {

// st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are 4096
// bytes. lstat measures a link itself and not its target; a path that cannot be examined gives 0.
quint64 blocksOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_blocks) * 512 : 0;
}

class TrashTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a home that was
    // not set up.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    QString at(const QString &relative) const { return home.path() + u'/' + relative; }
    // The items themselves; their .trashinfo records lie in the info folder beside this one.
    QString homeTrashFiles() const { return home.dataHome() + "/Trash/files"; }
    Trash::Root homeRoot() const { return Trash::Root::at(home.path()); }

    TempHome home;
};

} // namespace

TEST_F(TrashTest, MovesAllowedPathsAndCountsOnlyTheirKnownSizes)
{
    writeFile(at("build/a.o"));
    writeFile(at("build/b.o"));
    writeFile(at("Documents/report.pdf"), "report");
    const QStringList paths{at("build/a.o"), at("gone.txt"), at("build/b.o"), at("Documents/report.pdf")};
    // b.o was not measured; the size of the missing file must not count.
    const QHash<QString, quint64> sizes{
        {at("build/a.o"), 4000}, {at("gone.txt"), 9999}, {at("Documents/report.pdf"), 600}};

    const Trash::Result result = Trash::move(homeRoot(), paths, sizes, false);

    EXPECT_EQ(result.moved, 3);
    // 4000 for a.o plus 600 for the report. b.o is moved but adds nothing, and the 9999 of the
    // missing file are left out.
    EXPECT_EQ(result.freed, 4600u);
    EXPECT_EQ(result.failures, QStringList{"gone.txt: No such file or directory"});
    EXPECT_FALSE(exists(at("build/a.o")));
    EXPECT_EQ(readFile(homeTrashFiles() + "/report.pdf"), "report");
    EXPECT_TRUE(exists(homeTrashFiles() + "/a.o"));
    EXPECT_TRUE(exists(homeTrashFiles() + "/b.o"));

    // An empty list gives a default result: nothing moved, nothing freed and no failure.
    EXPECT_EQ(Trash::move(homeRoot(), {}, {}, false), Trash::Result{});
}

TEST_F(TrashTest, RefusedPathsAreReportedAndLeftAlone)
{
    // The user's folders as xdg-user-dirs names them, here in German.
    writeFile(home.configHome() + "/user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeFile(outside.path() + "/secret");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(at("out")).constData()), 0);
    // The folders have to exist, or a row could fail because its path is missing and not because
    // it is refused.
    for (const char *folder : {"Dokumente", "Öffentlich", "Videos", "Documents", ".config", ".local/share"})
        QDir().mkpath(at(folder));
    writeFile(at(".ssh/id_ed25519"));
    writeFile(at("Documents/a.txt"));

    struct Row {
        const char *name;
        QString path;
        // Strict mode refuses more: a file in Documents moves without it in the test above and is
        // refused with it here.
        bool strict;
    };
    TestTable::forEach<Row>(
        {{"the home folder", home.path(), false},
         {"a protected home folder", at("Documents"), false},
         {"a configured user folder", at("Dokumente"), false},
         {"a configured user folder with a non-ASCII name", at("Öffentlich"), false},
         {"a fixed Linux folder", at("Videos"), false},
         {"the configuration folder", at(".config"), false},
         {"the data folder", at(".local/share"), false},
         {"a key below the ssh folder", at(".ssh/id_ed25519"), false},
         {"a path outside the home", outside.path() + "/secret", false},
         {"a link out of the home", at("out/secret"), false},
         {"a document in strict mode", at("Documents/a.txt"), true}},
        [&](const Row &row) {
            // Each path comes with a size of 100, so a refused item that was counted all the same
            // would show in freed.
            const Trash::Result result = Trash::move(homeRoot(), {row.path}, {{row.path, 100}}, row.strict);
            EXPECT_EQ(result.moved, 0);
            EXPECT_EQ(result.freed, 0u);
            // A refusal names the full path, unlike the failure lines that begin with the file
            // name alone.
            EXPECT_EQ(result.failures, QStringList{row.path + ": refused (protected path)"});
            EXPECT_TRUE(exists(row.path));
        });
    // A refused move may create the Trash folder or not; what counts is that nothing lies in it.
    EXPECT_FALSE(exists(homeTrashFiles()) && !QDir(homeTrashFiles()).isEmpty());
}

TEST_F(TrashTest, ALinkInTheFolderPartIsJudgedAndRecordedWhereItLeads)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeFile(outside.path() + "/secret");
    writeFile(at("Documents/a.txt"));
    writeFile(at("proj/build/a.o"));
    writeFile(at("proj/build/b.o"));
    QDir().mkpath(at("links"));
    // True when the link was made. A relative target is resolved from the link's own folder, so
    // "../proj" in links leads to proj in the home.
    const auto link = [](const QString &target, const QString &at) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
    };
    ASSERT_TRUE(link(at("Documents"), at(".cache/docs")));
    ASSERT_TRUE(link(outside.path(), at(".cache/out")));
    ASSERT_TRUE(link("../proj", at("links/proj")));
    ASSERT_TRUE(link(home.path(), at("links/home")));
    // The temporary home may itself lie behind a link, while the recorded paths are expected with
    // all links resolved.
    const QString realHome = QFileInfo(home.path()).canonicalFilePath();

    // Each item is moved from inside the folder it was found in, which may
    // itself be reached through a link.
    struct Row {
        const char *name;
        QString path;
        bool strict;
        QString home;     // HOME for the move; the temporary home when empty
        QString recorded; // the Path of the .trashinfo; empty when the path is refused
    };
    TestTable::forEach<Row>(
        {{"a cache link into the documents, strict", at(".cache/docs/a.txt"), true, {}, {}},
         {"a cache link out of the home, strict", at(".cache/out/secret"), true, {}, {}},
         {"a link out of the home", at(".cache/out/secret"), false, {}, {}},
         {"a link to a project folder", at("links/proj/build/a.o"), false, {}, realHome + "/proj/build/a.o"},
         {"a home that is itself reached through a link", at("links/home/proj/build/b.o"), false, at("links/home"),
          realHome + "/proj/build/b.o"}},
        [&](const Row &row) {
            // HOME has to be changed before the root is made and put back straight after the move,
            // ahead of the checks: a refused row returns early and would otherwise leave it
            // changed for the rows that follow.
            if (!row.home.isEmpty())
                qputenv("HOME", QFile::encodeName(row.home));
            // The root is the folder part of the path as written, links included. For
            // links/proj/build/a.o it is links/proj/build, and the record must still say
            // proj/build/a.o below the real home.
            const Trash::Root root = Trash::Root::at(QFileInfo(row.path).path());
            const Trash::Result result = Trash::move(root, {row.path}, {{row.path, 100}}, row.strict);
            qputenv("HOME", QFile::encodeName(home.path()));
            if (row.recorded.isEmpty()) {
                EXPECT_EQ(result, (Trash::Result{0, 0, {Trash::refusedLine(row.path)}}));
                EXPECT_TRUE(exists(row.path));
                return;
            }
            EXPECT_EQ(result, (Trash::Result{1, 100, {}}));
            // The file was reached through a link, so its real path is checked to be gone.
            EXPECT_FALSE(exists(row.recorded));
            const QString name = QFileInfo(row.recorded).fileName();
            // The line breaks on both sides make the whole line match, so a longer path that
            // merely begins alike does not pass.
            EXPECT_TRUE(readFile(home.dataHome() + "/Trash/info/" + name + ".trashinfo")
                            .contains("\nPath=" + QFile::encodeName(row.recorded) + "\n"));
        });
    // The strict and the refused rows pointed at these two files through links; both must still be
    // in place.
    EXPECT_TRUE(exists(at("Documents/a.txt")));
    EXPECT_TRUE(exists(outside.path() + "/secret"));
}

// A listed file whose name another file has taken since is not what the
// list showed: it stays, and so does the file that took its name.
TEST_F(TrashTest, AFilePutInTheListedOnesPlaceIsRefused)
{
    writeFile(at("build/a.o"), "build");
    writeFile(at("build/b.o"), "build");
    writeFile(at("work/thesis.tex"), "thesis");
    // The identities are taken while both files are still the listed ones. The optionals can be
    // dereferenced because the files were just written.
    const Trash::Identities listed{{at("build/a.o"), *Platform::FileIdentity::of(at("build/a.o"))},
                                   {at("build/b.o"), *Platform::FileIdentity::of(at("build/b.o"))}};
    // QFile::rename does not overwrite an existing file, so the name has to be freed first.
    ASSERT_TRUE(QFile::remove(at("build/a.o")));
    ASSERT_TRUE(QFile::rename(at("work/thesis.tex"), at("build/a.o")));

    const Trash::Result result = Trash::move(homeRoot(), {at("build/a.o"), at("build/b.o")}, {}, false, listed);
    // Only b.o moves, and freed is 0 because no sizes were given. One replaced file does not stop
    // the rest of the list.
    EXPECT_EQ(result, (Trash::Result{1, 0, {"a.o: It has been replaced since it was listed."}}));
    EXPECT_EQ(readFile(at("build/a.o")), "thesis");
    EXPECT_FALSE(exists(at("build/b.o")));
}

TEST_F(TrashTest, StrictModeMovesAKnownCache)
{
    writeFile(at(".cache/pip/wheels/x.whl"));
    // Strict mode accepts the cache folder as a single item: it counts as one move, and its
    // contents go along with it.
    const Trash::Result result = Trash::move(homeRoot(), {at(".cache/pip")}, {{at(".cache/pip"), 7}}, true);
    EXPECT_EQ(result, (Trash::Result{1, 7, {}}));
    EXPECT_TRUE(exists(homeTrashFiles() + "/pip/wheels/x.whl"));
}

TEST_F(TrashTest, ATakenNameGetsANewOneAndNothingIsOverwritten)
{
    writeFile(at("logs/run.log"), "first");
    // This puts a run.log into the Trash, so the name is already taken when the next two files
    // arrive.
    ASSERT_EQ(Trash::move(homeRoot(), {at("logs/run.log")}, {}, false).moved, 1);
    writeFile(at("logs/run.log"), "second");
    writeFile(at("other/run.log"), "third");

    const Trash::Result result = Trash::move(homeRoot(), {at("logs/run.log"), at("other/run.log")}, {}, false);
    EXPECT_EQ(result, (Trash::Result{2, 0, {}}));
    // The number goes before the extension and starts at 2. The second file finds run.log taken
    // and becomes run.2.log; the third finds both taken and becomes run.3.log.
    EXPECT_EQ(readFile(homeTrashFiles() + "/run.log"), "first");
    EXPECT_EQ(readFile(homeTrashFiles() + "/run.2.log"), "second");
    EXPECT_EQ(readFile(homeTrashFiles() + "/run.3.log"), "third");
}

TEST_F(TrashTest, AFailedMoveLeavesTheFileWhereItWas)
{
    // A Trash that cannot be opened: a plain file where its folder belongs.
    writeFile(home.dataHome() + "/Trash", "not a folder");
    writeFile(at("keep.txt"), "keep");

    const Trash::Result result = Trash::move(homeRoot(), {at("keep.txt")}, {{at("keep.txt"), 4}}, false);
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.freed, 0u);
    EXPECT_EQ(result.failures, QStringList{"keep.txt: The Trash for this item could not be opened."});
    EXPECT_EQ(readFile(at("keep.txt")), "keep");
    // The obstacle has to survive too: the move must not clear away a file that stands where the
    // Trash belongs.
    EXPECT_EQ(readFile(home.dataHome() + "/Trash"), "not a folder");
}

TEST_F(TrashTest, AnItemOnAnotherFileSystemUsesThatVolumesTrashAndIsNeverCopied)
{
    TmpfsMount tmpfs(at("mnt"));
    // Mounting needs rights that not every machine grants, so the test is skipped there and does
    // not fail.
    if (!tmpfs.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // An item on another volume goes to a folder at the top of that volume, named after the user's
    // id.
    const QString volumeTrash = at("mnt/.Trash-") + QString::number(::getuid());
    writeFile(at("mnt/disk.img"), "image");
    // A rename keeps the inode number while a copy gets a new one, so comparing it later tells the
    // two apart.
    const ino_t inode = inodeOf(at("mnt/disk.img"));

    // The mounted volume is the folder chosen; reached from the home, it
    // would be a mount crossed on the way.
    const Trash::Root volume = Trash::Root::at(at("mnt"));
    // From the home's root the item is not moved and stays where it is, which leaves it for the
    // move from the volume's own root on the next line.
    EXPECT_EQ(Trash::move(homeRoot(), {at("mnt/disk.img")}, {}, false).moved, 0);
    EXPECT_EQ(Trash::move(volume, {at("mnt/disk.img")}, {{at("mnt/disk.img"), 5}}, false), (Trash::Result{1, 5, {}}));
    EXPECT_EQ(inodeOf(volumeTrash + "/files/disk.img"), inode); // renamed on its own volume
    EXPECT_FALSE(exists(homeTrashFiles() + "/disk.img"));

    // A volume whose Trash cannot be written keeps its item; it is not copied home.
    writeFile(at("mnt/kept.txt"), "kept");
    // kept.txt has to be written before this call, since nothing can be created on the volume
    // afterwards.
    if (!tmpfs.makeReadOnly())
        GTEST_SKIP() << "cannot remount read-only";
    const Trash::Result result = Trash::move(volume, {at("mnt/kept.txt")}, {{at("mnt/kept.txt"), 4}}, false);
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.freed, 0u);
    // first() needs an element, so the size is asserted before it is used. The reason after the
    // name comes from the system and is left open.
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.first().startsWith("kept.txt: ")) << qPrintable(result.failures.first());
    EXPECT_EQ(readFile(at("mnt/kept.txt")), "kept");
    EXPECT_FALSE(exists(homeTrashFiles() + "/kept.txt"));
}

TEST_F(TrashTest, AllocatedSizeAndReadability)
{
    writeFile(at("tree/a.bin"), QByteArray(100000, 'a'));
    // Far larger than a.bin, so a walk that followed the link made below would be off by some 3
    // MB.
    writeFile(at("big/huge.bin"), QByteArray(3000000, 'b'));
    ASSERT_EQ(::symlink(QFile::encodeName(at("big")).constData(), QFile::encodeName(at("tree/big-link")).constData()),
              0);
    QDir().mkpath(at("empty"));

    EXPECT_GT(blocksOf(at("tree/a.bin")), 0u);
    EXPECT_EQ(Trash::allocatedSize(at("tree/a.bin")), blocksOf(at("tree/a.bin")));
    // The total is that of the file alone: the blocks of the folder itself are not added, and for
    // the same reason an empty folder gives 0.
    EXPECT_EQ(Trash::allocatedSize(at("tree")), blocksOf(at("tree/a.bin"))); // the linked folder is not entered
    EXPECT_EQ(Trash::allocatedSize(at("tree/big-link")), 0u);
    EXPECT_EQ(Trash::allocatedSize(at("empty")), 0u);
    EXPECT_EQ(Trash::allocatedSize(at("missing")), 0u);

    for (int i = 0; i < 2500; ++i)
        writeFile(at("many/f%1").arg(i), "x");
    // The files hold one byte each, so the size of one stands for all 2500.
    const quint64 one = blocksOf(at("many/f0"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(Trash::allocatedSize(at("many")), 2500 * one);
    // The stop was requested before the walk began, yet 1999 files are still counted: the request
    // takes effect at the 2000th entry, before its size is added.
    EXPECT_EQ(Trash::allocatedSize(at("many"), stop.get_token()), 1999 * one); // ends at the 2 000th entry

    EXPECT_TRUE(Trash::isReadable(at("empty")));
    EXPECT_FALSE(Trash::isReadable(at("missing")));
    // This file can be read but is not a folder, and isReadable() answers true only for a folder
    // here.
    EXPECT_FALSE(Trash::isReadable(at("tree/a.bin")));
}

namespace {

// A folder's descriptor, whatever its name becomes.
int openFolder(const QString &path)
{
    // Creates the folder, parents included, when it is missing, so callers need no set-up of their
    // own. The descriptor is -1 on failure and otherwise belongs to the caller, who closes it.
    QDir().mkpath(path);
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Works relative to a held folder, so a name exchanged in the meantime cannot send the file
// elsewhere. A short write counts as failure.
bool create(int folderFd, const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Gives at most 4096 bytes. O_NOFOLLOW makes the open fail on a link, which gives empty bytes, as
// a missing file does; an empty result therefore does not prove that the file exists.
QByteArray contentsAt(int folderFd, const QByteArray &name)
{
    QByteArray bytes(4096, '\0');
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
    if (fd >= 0)
        ::close(fd);
    return n >= 0 ? bytes.left(n) : QByteArray();
}

} // namespace

// A process of the same user swaps a real folder with a link to the user's
// thesis, over and over (RENAME_EXCHANGE), while strict moves name items under
// the swapped name: the cache folder a list was measured in, or a folder
// inside it. Whatever the timing, nothing of the thesis may move, and every
// moved item's .trashinfo must name the folder it really came from.
TEST_F(TrashTest, SwappingAFolderForALinkDuringMovesNeverMovesWhatTheLinkLeadsTo)
{
    constexpr int kTries = 5000;
    const QString realHome = QFileInfo(home.path()).canonicalFilePath();
    struct Row {
        const char *name;
        QString root;       // the folder the items were found in
        QString swapped;    // the real folder whose name is exchanged with the link's
        QString linkName;   // the link to the thesis
        QString itemsUnder; // the name the moves use for the swapped folder
    };
    // In the first row the root's own name is exchanged. In the second the root stays, and the
    // moves use the name alias, which starts as the link to the thesis and leads to the real
    // folder after an odd number of swaps.
    TestTable::forEach<Row>(
        {{"the cache folder itself", at(".cache/pip"), at(".cache/pip"), at(".cache/pip-thesis"), at(".cache/pip")},
         {"a folder inside the cache folder", at(".cache/racer"), at(".cache/racer/real"), at(".cache/racer/alias"),
          at(".cache/racer/alias")}},
        [&](const Row &row) {
            const int swappedFd = openFolder(row.swapped); // the cache's folder, wherever its name goes
            const int thesisFd = openFolder(at("work/thesis"));
            const int parentFd = openFolder(QFileInfo(row.swapped).path());
            // Opening these also creates both Trash folders before the first move, so the checks
            // hold the same folders throughout.
            const int trashFilesFd = openFolder(homeTrashFiles());
            const int trashInfoFd = openFolder(home.dataHome() + "/Trash/info");
            for (int fd : {swappedFd, thesisFd, parentFd, trashFilesFd, trashInfoFd})
                ASSERT_GE(fd, 0);
            ASSERT_EQ(::symlink(QFile::encodeName(at("work/thesis")).constData(),
                                QFile::encodeName(row.linkName).constData()),
                      0);
            // The root is made before the swapping starts, while its path still leads to the real
            // cache folder.
            const Trash::Root root = Trash::Root::at(row.root, Trash::Root::Kind::cache);
            ASSERT_TRUE(root.valid());

            const QByteArray a = QFile::encodeName(QFileInfo(row.swapped).fileName());
            const QByteArray b = QFile::encodeName(QFileInfo(row.linkName).fileName());
            std::atomic<qint64> swaps = 0;
            // A jthread requests a stop and joins when it is destroyed, so an ASSERT that leaves
            // early does not leave the thread running. It is declared after the counter and the
            // names it uses, which therefore outlive it.
            std::jthread swapper([&](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    // RENAME_EXCHANGE trades the two names in one step, so neither is missing at
                    // any moment: a move finds either the real folder or the link.
                    if (::renameat2(parentFd, a.constData(), parentFd, b.constData(), RENAME_EXCHANGE) == 0)
                        ++swaps;
                }
            });
            // Without this wait, many tries could be over before the thread had swapped anything.
            while (swaps.load() == 0)
                std::this_thread::yield();

            // Gives the decoded value of the record's "Path=" line, whose prefix is 5 characters
            // long, or an empty string when there is no such line or no record.
            auto recordedPath = [&](const QByteArray &infoName) {
                for (const QByteArray &line : contentsAt(trashInfoFd, infoName).split('\n')) {
                    if (line.startsWith("Path="))
                        return QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
                }
                return QString();
            };
            // The cache's folder is under one of the two names, whichever it had when it was held.
            const QStringList cacheFolders{realHome + row.swapped.mid(home.path().size()),
                                           realHome + row.linkName.mid(home.path().size())};
            int moved = 0;
            int thesisMoves = 0;
            int wrongInfos = 0;
            for (int i = 0; i < kTries; ++i) {
                const QByteArray name = "item-" + QByteArray::number(i);
                // Both folders get a file of the same name but with different bytes. A move that
                // followed the link would therefore find something to take, and the bytes tell
                // which file it took.
                ASSERT_TRUE(create(swappedFd, name, "cache"));
                ASSERT_TRUE(create(thesisFd, name, "thesis"));

                const Trash::Result result =
                    Trash::move(root, {row.itemsUnder + "/" + QString::fromLatin1(name)}, {}, true);

                // The thesis file is looked up through the held descriptor, so a missing name
                // means that it was really moved and not that the folder's name changed.
                if (::faccessat(thesisFd, name.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
                    ++thesisMoves;
                // A try may also end in a refusal, depending on where the name led at that moment,
                // so only completed moves are checked here.
                if (result.moved == 1) {
                    ++moved;
                    const QString from = QFileInfo(recordedPath(name + ".trashinfo")).path();
                    // Both have to hold: the bytes come from the cache, and the recorded folder is
                    // one of its two names. A missing record gives a folder outside the list and
                    // counts as wrong.
                    if (contentsAt(trashFilesFd, name) != "cache" || !cacheFolders.contains(from))
                        ++wrongInfos;
                    ::unlinkat(trashFilesFd, name.constData(), 0);
                    ::unlinkat(trashInfoFd, (name + ".trashinfo").constData(), 0);
                }
                ::unlinkat(swappedFd, name.constData(), 0);
                ::unlinkat(thesisFd, name.constData(), 0);
            }
            swapper.request_stop();
            // The thread has to be finished before the descriptors are closed, or it would go on
            // using numbers that may since stand for other files.
            swapper.join();
            for (int fd : {swappedFd, thesisFd, parentFd, trashFilesFd, trashInfoFd})
                ::close(fd);

            // How many items move depends on timing, so the number is only recorded; the two
            // counts below have to be 0 at any timing.
            RecordProperty(row.name, moved);
            EXPECT_EQ(thesisMoves, 0) << "of " << kTries << " tries, " << moved << " moved, " << swaps.load()
                                      << " swaps";
            EXPECT_EQ(wrongInfos, 0) << "of " << moved << " moved";
        });
}

// A process of the same user exchanges the listed item with a file of the
// thesis (RENAME_EXCHANGE, no link involved) while it is moved, over and
// over: the thesis's file may sit under the item's name at the rename, but
// what reaches the Trash is looked at, and the thesis never stays there.
TEST_F(TrashTest, AFileExchangedWithTheListedItemDuringTheMoveNeverStaysInTheTrash)
{
    constexpr int kTries = 3000;
    const int rootFd = openFolder(at(".cache/pip"));
    const int thesisFd = openFolder(at("work/thesis"));
    const int trashFilesFd = openFolder(homeTrashFiles());
    const int trashInfoFd = openFolder(home.dataHome() + "/Trash/info");
    for (int fd : {rootFd, thesisFd, trashFilesFd, trashInfoFd})
        ASSERT_GE(fd, 0);
    const Trash::Root root = Trash::Root::at(at(".cache/pip"), Trash::Root::Kind::cache);
    ASSERT_TRUE(root.valid());
    const QString item = at(".cache/pip/item");

    // Swaps only while armed; `busy` tells when a swap may be under way.
    std::atomic<bool> armed = false;
    std::atomic<bool> busy = false;
    std::atomic<qint64> swaps = 0;
    std::jthread swapper([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // busy is set before armed is read, and disarm() clears armed before it reads busy.
            // Once disarm() sees busy false, a later round can only find armed false, so no swap
            // is under way or still to come. Turning either order round would let one slip
            // through.
            busy = true;
            if (armed && ::renameat2(rootFd, "item", thesisFd, "item", RENAME_EXCHANGE) == 0)
                ++swaps;
            busy = false;
        }
    });
    const auto disarm = [&] {
        armed = false;
        while (busy)
            std::this_thread::yield();
    };

    int moved = 0;
    int thesisInTrash = 0;
    int thesisLost = 0;
    for (int i = 0; i < kTries; ++i) {
        ASSERT_TRUE(create(rootFd, "item", "cache"));
        ASSERT_TRUE(create(thesisFd, "item", "thesis"));
        // Taken while the thread is disarmed, so the identity is that of the cache file and not of
        // a thesis file swapped into its place.
        const auto listed = Platform::FileIdentity::of(item);
        ASSERT_TRUE(listed);

        armed = true;
        const Trash::Result result = Trash::move(root, {item}, {}, true, {{item, *listed}});
        // The folders have to stand still before they are looked at; otherwise the thesis could
        // change places between two reads and seem lost.
        disarm();

        moved += int(result.moved);
        if (contentsAt(trashFilesFd, "item") == "thesis")
            ++thesisInTrash;
        // After an odd number of swaps the thesis lies under the cache's name, which is no loss.
        // Lost means that it is in none of the three places; one left in the Trash is counted
        // above instead.
        if (contentsAt(rootFd, "item") != "thesis" && contentsAt(thesisFd, "item") != "thesis" &&
            contentsAt(trashFilesFd, "item") != "thesis")
            ++thesisLost;
        // Each try uses the same name, so the Trash has to be emptied of it: a taken name would
        // give the next item a numbered one, which the checks for "item" would not see.
        for (int fd : {rootFd, thesisFd, trashFilesFd})
            ::unlinkat(fd, "item", 0);
        ::unlinkat(trashInfoFd, "item.trashinfo", 0);
    }
    swapper.request_stop();
    swapper.join();
    for (int fd : {rootFd, thesisFd, trashFilesFd, trashInfoFd})
        ::close(fd);
    RecordProperty("moved", moved);
    EXPECT_EQ(thesisInTrash, 0) << "of " << kTries << " moves, " << moved << " moved; " << swaps.load() << " swaps";
    EXPECT_EQ(thesisLost, 0);
    // If every move were refused, the two zero counts would prove nothing, so at least one has to
    // succeed.
    EXPECT_GT(moved, 0);
}
