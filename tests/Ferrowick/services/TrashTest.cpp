#include "Ferrowick/services/Trash.h"

#include "Platform/TmpfsMount.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/Files.h"

using namespace TestFiles;

namespace {





quint64 blocksOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_blocks) * 512 : 0;
}

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    QString at(const QString &relative) const { return home.path() + u'/' + relative; }
    QString homeTrashFiles() const { return home.dataHome() + "/Trash/files"; }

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
    const QHash<QString, quint64> sizes{{at("build/a.o"), 4000}, {at("gone.txt"), 9999}, {at("Documents/report.pdf"), 600}};

    const Trash::Result result = Trash::move(paths, sizes, false);

    EXPECT_EQ(result.moved, 3);
    EXPECT_EQ(result.freed, 4600u);
    EXPECT_EQ(result.failures, QStringList{"gone.txt: No such file or directory"});
    EXPECT_FALSE(exists(at("build/a.o")));
    EXPECT_EQ(readFile(homeTrashFiles() + "/report.pdf"), "report");
    EXPECT_TRUE(exists(homeTrashFiles() + "/a.o"));
    EXPECT_TRUE(exists(homeTrashFiles() + "/b.o"));

    EXPECT_EQ(Trash::move({}, {}, false), Trash::Result{});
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
    for (const char *folder : {"Dokumente", "Öffentlich", "Videos", "Documents", ".config", ".local/share"})
        QDir().mkpath(at(folder));
    writeFile(at(".ssh/id_ed25519"));
    writeFile(at("Documents/a.txt"));

    struct Row {
        const char *name;
        QString path;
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
            const Trash::Result result = Trash::move({row.path}, {{row.path, 100}}, row.strict);
            EXPECT_EQ(result.moved, 0);
            EXPECT_EQ(result.freed, 0u);
            EXPECT_EQ(result.failures, QStringList{row.path + ": refused (protected path)"});
            EXPECT_TRUE(exists(row.path));
        });
    EXPECT_FALSE(exists(homeTrashFiles()) && !QDir(homeTrashFiles()).isEmpty());
}

TEST_F(TrashTest, StrictModeMovesAKnownCache)
{
    writeFile(at(".cache/pip/wheels/x.whl"));
    const Trash::Result result = Trash::move({at(".cache/pip")}, {{at(".cache/pip"), 7}}, true);
    EXPECT_EQ(result, (Trash::Result{1, 7, {}}));
    EXPECT_TRUE(exists(homeTrashFiles() + "/pip/wheels/x.whl"));
}

TEST_F(TrashTest, ATakenNameGetsANewOneAndNothingIsOverwritten)
{
    writeFile(at("logs/run.log"), "first");
    ASSERT_EQ(Trash::move({at("logs/run.log")}, {}, false).moved, 1);
    writeFile(at("logs/run.log"), "second");
    writeFile(at("other/run.log"), "third");

    const Trash::Result result = Trash::move({at("logs/run.log"), at("other/run.log")}, {}, false);
    EXPECT_EQ(result, (Trash::Result{2, 0, {}}));
    EXPECT_EQ(readFile(homeTrashFiles() + "/run.log"), "first");
    EXPECT_EQ(readFile(homeTrashFiles() + "/run.2.log"), "second");
    EXPECT_EQ(readFile(homeTrashFiles() + "/run.3.log"), "third");
}

TEST_F(TrashTest, AFailedMoveLeavesTheFileWhereItWas)
{
    // A Trash that cannot be opened: a plain file where its folder belongs.
    writeFile(home.dataHome() + "/Trash", "not a folder");
    writeFile(at("keep.txt"), "keep");

    const Trash::Result result = Trash::move({at("keep.txt")}, {{at("keep.txt"), 4}}, false);
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.freed, 0u);
    EXPECT_EQ(result.failures, QStringList{"keep.txt: The Trash for this item could not be opened."});
    EXPECT_EQ(readFile(at("keep.txt")), "keep");
    EXPECT_EQ(readFile(home.dataHome() + "/Trash"), "not a folder");
}

TEST_F(TrashTest, AnItemOnAnotherFileSystemUsesThatVolumesTrashAndIsNeverCopied)
{
    TmpfsMount tmpfs(at("mnt"));
    if (!tmpfs.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString volumeTrash = at("mnt/.Trash-") + QString::number(::getuid());
    writeFile(at("mnt/disk.img"), "image");
    const ino_t inode = inodeOf(at("mnt/disk.img"));

    EXPECT_EQ(Trash::move({at("mnt/disk.img")}, {{at("mnt/disk.img"), 5}}, false), (Trash::Result{1, 5, {}}));
    EXPECT_EQ(inodeOf(volumeTrash + "/files/disk.img"), inode); // renamed on its own volume
    EXPECT_FALSE(exists(homeTrashFiles() + "/disk.img"));

    // A volume whose Trash cannot be written keeps its item; it is not copied home.
    writeFile(at("mnt/kept.txt"), "kept");
    if (!tmpfs.makeReadOnly())
        GTEST_SKIP() << "cannot remount read-only";
    const Trash::Result result = Trash::move({at("mnt/kept.txt")}, {{at("mnt/kept.txt"), 4}}, false);
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.freed, 0u);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.first().startsWith("kept.txt: ")) << qPrintable(result.failures.first());
    EXPECT_EQ(readFile(at("mnt/kept.txt")), "kept");
    EXPECT_FALSE(exists(homeTrashFiles() + "/kept.txt"));
}

TEST_F(TrashTest, AllocatedSizeAndReadability)
{
    writeFile(at("tree/a.bin"), QByteArray(100000, 'a'));
    writeFile(at("big/huge.bin"), QByteArray(3000000, 'b'));
    ASSERT_EQ(::symlink(QFile::encodeName(at("big")).constData(), QFile::encodeName(at("tree/big-link")).constData()), 0);
    QDir().mkpath(at("empty"));

    EXPECT_GT(blocksOf(at("tree/a.bin")), 0u);
    EXPECT_EQ(Trash::allocatedSize(at("tree/a.bin")), blocksOf(at("tree/a.bin")));
    EXPECT_EQ(Trash::allocatedSize(at("tree")), blocksOf(at("tree/a.bin"))); // the linked folder is not entered
    EXPECT_EQ(Trash::allocatedSize(at("tree/big-link")), 0u);
    EXPECT_EQ(Trash::allocatedSize(at("empty")), 0u);
    EXPECT_EQ(Trash::allocatedSize(at("missing")), 0u);

    for (int i = 0; i < 2500; ++i)
        writeFile(at("many/f%1").arg(i), "x");
    const quint64 one = blocksOf(at("many/f0"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(Trash::allocatedSize(at("many")), 2500 * one);
    EXPECT_EQ(Trash::allocatedSize(at("many"), stop.get_token()), 1999 * one); // ends at the 2 000th entry

    EXPECT_TRUE(Trash::isReadable(at("empty")));
    EXPECT_FALSE(Trash::isReadable(at("missing")));
    EXPECT_FALSE(Trash::isReadable(at("tree/a.bin")));
}
