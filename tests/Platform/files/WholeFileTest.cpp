#include "Platform/files/WholeFile.h"
#include "Platform/base/Numbers.h"
#include "Platform/base/UniqueFd.h"

#include "common/HostileFiles.h"
#include "common/Table.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Platform::WholeFile::Overlong;

namespace {
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}
} // namespace

TEST(WholeFile, ReadsKernelFilesToTheirEndAndCutsAtTheLimit)
{
    // procfs reports a size of 0: the read goes by end of file.
    const auto stat = Platform::WholeFile::read("/proc/self/stat");
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->startsWith(QByteArray::number(qint64(::getpid())) + " ("));

    QTemporaryDir dir;
    const QString big = writeFile(dir, "big", QByteArray(10000, 'x'));
    EXPECT_EQ(Platform::WholeFile::read(big, 4097), QByteArray(4097, 'x'));
    EXPECT_EQ(Platform::WholeFile::read(big)->size(), 10000);
    EXPECT_EQ(Platform::WholeFile::read(dir.filePath("missing")), std::nullopt);
}

// A record comes whole in one read when it fits; one longer than a read
// (the 10 000-byte file) is still read to its end, and the limit still cuts.
TEST(WholeFile, RecordReadsGiveTheWholeRecord)
{
    QTemporaryDir dir;
    writeFile(dir, "big", QByteArray(10000, 'x'));
    writeFile(dir, "small", "1 2 3\n");
    const Platform::UniqueFd folder(::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY));
    QByteArray into;
    ASSERT_TRUE(Platform::WholeFile::readRecordAt(folder.get(), "big", into));
    EXPECT_EQ(into, QByteArray(10000, 'x'));
    ASSERT_TRUE(Platform::WholeFile::readRecordAt(folder.get(), "big", into, 4097));
    EXPECT_EQ(into, QByteArray(4097, 'x'));
    ASSERT_TRUE(Platform::WholeFile::readRecordAt(folder.get(), "small", into));
    EXPECT_EQ(into, "1 2 3\n");
    EXPECT_FALSE(Platform::WholeFile::readRecordAt(folder.get(), "missing", into));
    EXPECT_TRUE(into.isEmpty());

    // A kernel record read from a held descriptor, again and again, is whole
    // each time: status ends with its last line.
    const Platform::UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Platform::WholeFile::rereadRecord(status.get(), into));
        EXPECT_TRUE(into.startsWith("Name:")) << into.left(40).constData();
        EXPECT_TRUE(into.contains("\nnonvoluntary_ctxt_switches:")) << into.right(80).constData();
        EXPECT_TRUE(into.endsWith('\n'));
    }
}

TEST(WholeFile, ReadsOnlyRegularFilesAndRefusesOrCutsALongOne)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir, "file", "0123456789");
    EXPECT_EQ(Platform::WholeFile::readRegular(file, 10, Overlong::refuse), QByteArray("0123456789"));
    EXPECT_EQ(Platform::WholeFile::readRegular(file, 9, Overlong::refuse), std::nullopt);
    EXPECT_EQ(Platform::WholeFile::readRegular(file, 4, Overlong::cut), QByteArray("0123"));
    // A FIFO would block a plain read for ever.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(Platform::WholeFile::readRegular(fifo, 100, Overlong::cut), std::nullopt);
    EXPECT_EQ(Platform::WholeFile::readRegular(dir.path(), 100, Overlong::cut), std::nullopt);
}

// Whatever is not a regular file is refused before it is opened: opening a
// device can act on it, and a FIFO's writer waits for just that open.
// inotify reports the close of every file opened for reading; a path
// descriptor, which opens nothing, reports none.
TEST(WholeFile, ALinkToADeviceOrAFifoIsRefusedWithoutBeingOpened)
{
    QTemporaryDir dir;
    struct Row {
        const char *name;
        std::function<bool(const QString &)> make; // false: not possible here
    };
    TestTable::forEach<Row>(
        {
            {"FIFO",
             [](const QString &p) {
                 HostileFiles::fifo(p);
                 return true;
             }},
            {"character device (a null device of our own)",
             [](const QString &p) {
                 return ::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
             }},
        },
        [&](const Row &row) {
            const QString target = dir.filePath(row.name);
            if (!row.make(target)) {
                std::printf("not checked here: %s (%s)\n", row.name, std::strerror(errno));
                return;
            }
            const QString link = target + ".link";
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
            const Platform::UniqueFd events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            ASSERT_TRUE(events.valid());
            ASSERT_GE(::inotify_add_watch(events.get(), QFile::encodeName(target).constData(), IN_CLOSE), 0);
            for (const QString &path : {target, link})
                EXPECT_EQ(Platform::WholeFile::readRegular(path, 100, Overlong::cut), std::nullopt)
                    << path.toStdString();
            char buffer[4096];
            EXPECT_LT(::read(events.get(), buffer, sizeof buffer), 0) << "the reader opened it";
        });

    // A link to a regular file is followed unless links are refused.
    const QString file = writeFile(dir, "file", "text");
    const QString link = dir.filePath("file.link");
    ASSERT_EQ(::symlink("file", QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(Platform::WholeFile::readRegular(link, 100, Overlong::cut), QByteArray("text"));
    EXPECT_EQ(Platform::WholeFile::readRegular(link, 100, Overlong::cut, Platform::WholeFile::Links::refuse),
              std::nullopt);
}

TEST(Numbers, TheWholeTextMustBeTheNumber)
{
    struct Row {
        const char *text;
        int base;
        std::optional<quint64> value;
    };
    TestTable::forEach<Row>(
        {
            {"1234", 10, 1234},
            {"0A", 16, 10},
            {"18446744073709551615", 10, UINT64_MAX},
            {"18446744073709551616", 10, std::nullopt},
            {"", 10, std::nullopt},
            {" 12", 10, std::nullopt},
            {"12 ", 10, std::nullopt},
            {"+12", 10, std::nullopt},
            {"-12", 10, std::nullopt},
            {"0x1f", 16, std::nullopt},
            {"12kB", 10, std::nullopt},
        },
        [](const Row &r) { EXPECT_EQ(Platform::parseNumber<quint64>(r.text, r.base), r.value) << r.text; });
    EXPECT_EQ(Platform::parseNumber<qint32>("-5"), -5);
    EXPECT_EQ(Platform::parseNumber<qint32>("2147483648"), std::nullopt);
}
