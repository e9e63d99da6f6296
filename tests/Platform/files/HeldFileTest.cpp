#include "Platform/files/HeldFile.h"

#include "SleepingChild.h"
#include "common/Files.h"
#include "common/Table.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Platform::HeldFile;
using TestFiles::writeFile;

TEST(HeldFile, ReadsTheHeldFileAgainFromItsStart)
{
    struct Row {
        const char *name;
        HeldFile::Shape shape;
    };
    const auto check = [](const Row &row) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("value");
        writeFile(path, "first, and longer\n");
        HeldFile file(path, row.shape);
        QByteArray into;
        ASSERT_TRUE(file.read(into));
        EXPECT_EQ(into, "first, and longer\n");

        // Rewritten in place, shorter: nothing of the old text is left over.
        writeFile(path, "second\n");
        ASSERT_TRUE(file.read(into));
        EXPECT_EQ(into, "second\n");

        // The held descriptor is read, not the path: moved away and
        // rewritten there, the file is still the one read.
        ASSERT_TRUE(QFile::rename(path, dir.filePath("moved")));
        writeFile(dir.filePath("moved"), "third\n");
        ASSERT_TRUE(file.read(into));
        EXPECT_EQ(into, "third\n");
    };
    TestTable::forEach<Row>({{"record", HeldFile::Shape::record}, {"records", HeldFile::Shape::records}}, check);
}

TEST(HeldFile, AMissingFileIsTriedAgainOnlyEveryRetryReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("late");
    HeldFile file(path, HeldFile::Shape::record);
    QByteArray into = "stale";
    EXPECT_FALSE(file.read(into));
    EXPECT_TRUE(into.isEmpty());

    writeFile(path, "here\n");
    for (int i = 1; i < HeldFile::retryReads; ++i)
        ASSERT_FALSE(file.read(into)) << "read " << i + 1;
    ASSERT_TRUE(file.read(into));
    EXPECT_EQ(into, "here\n");
}

// A held descriptor that stops reading, as a sysfs file of an unplugged
// device does: here the stat of a child that has ended, reached through a
// link. The path is opened again at once; when that gives nothing readable,
// it waits out the retry reads.
TEST(HeldFile, AFailingDescriptorIsReopenedOnTheSpot)
{
    struct Row {
        const char *name;
        const char *target; // the link's new target in the folder; none: no link
        bool atOnce;
    };
    const auto check = [](const Row &row) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        writeFile(dir.filePath("file"), "plugged in again\n");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
        const QString path = dir.filePath("device");
        const auto relink = [&](const QString &target) {
            QFile::remove(path);
            EXPECT_TRUE(target.isEmpty() || QFile::link(target, path));
        };

        SleepingChild child;
        ASSERT_TRUE(child.started);
        relink(QStringLiteral("/proc/%1/stat").arg(child.pid()));
        HeldFile file(path, HeldFile::Shape::record);
        QByteArray into;
        ASSERT_TRUE(file.read(into));
        EXPECT_TRUE(into.startsWith(QByteArray::number(child.pid()) + " ("));
        child.process.kill();
        ASSERT_TRUE(child.process.waitForFinished(10000)); // reaped: its stat cannot be read

        relink(row.target ? dir.filePath(row.target) : QString());
        if (row.atOnce) {
            ASSERT_TRUE(file.read(into));
            EXPECT_EQ(into, "plugged in again\n");
            return;
        }
        EXPECT_FALSE(file.read(into));
        relink(dir.filePath("file"));
        for (int i = 1; i < HeldFile::retryReads; ++i)
            ASSERT_FALSE(file.read(into)) << "read " << i + 1;
        ASSERT_TRUE(file.read(into));
        EXPECT_EQ(into, "plugged in again\n");
    };
    TestTable::forEach<Row>({{"the path leads to a file again", "file", true},
                             {"the path is gone", nullptr, false},
                             {"the path leads to what cannot be read", "folder", false}},
                            check);
}
