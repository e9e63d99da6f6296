/*
 * Compares MemInfo::Files, an object that is read again and again, with MemInfo::read, which
 * serves as the reference for the same two roots. The first test uses stored fixtures; the others
 * build a small proc and sys tree, take a reading, change the tree and read again. A rewritten
 * file must show at the next reading, while files and devices that come or go show only at the
 * read where Files looks for them again. Each row makes its own Files, so no read count carries
 * over to the next.
 */
#include "Platform/proc/MemInfoFiles.h"

#include "common/Files.h"
#include "common/Table.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace MemInfo = Platform::MemInfo;
using namespace TestFiles;

namespace {

const QString fixtures = QStringLiteral(FERROWICK_FIXTURES);
constexpr quint64 kB = 1024;

// 1000 kB in all, 900 available: pressure 1 unless PSI says otherwise.
const QByteArray kMeminfo = "MemTotal: 1000 kB\nMemFree: 500 kB\nMemAvailable: 900 kB\nZswap: 1 kB\n";
const QByteArray kCalm = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 "
                         "total=0\n";
// Level 4 comes from the full line, whose avg10 of 20 is past the limit of 10; the 30 of the some
// line alone would give 2.
const QByteArray kStalled = "some avg10=30.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=20.00 avg60=0.00 "
                            "avg300=0.00 total=0\n";

// The compressed size is the second column, in bytes. The other columns hold different numbers, so
// reading the wrong one changes the result.
QByteArray mmStat(quint64 compressed) { return "  4000 " + QByteArray::number(compressed) + " 3000 0 3000 0 0 0 0\n"; }

// <root>/proc and <root>/sys with meminfo, PSI and one zram device.
struct Tree {
    QTemporaryDir dir;
    Tree()
    {
        writeFile(proc() + "/meminfo", kMeminfo);
        writeFile(proc() + "/pressure/memory", kCalm);
        writeFile(sys() + "/block/zram0/mm_stat", mmStat(100));
    }
    QString proc() const { return dir.path() + "/proc"; }
    QString sys() const { return dir.path() + "/sys"; }
};

} // namespace

TEST(MemInfoFiles, ReadAgainItGivesWhatReadGives)
{
    struct Row {
        const char *proc;
        const char *sys;
    };
    TestTable::forEach<Row>(
        {{"/proc-memory-psi", "/sys-zram"}, {"/proc-memory-nopsi", "/no-such-sys"}, {"/no-such-proc", "/sys-zram"}},
        [](const Row &row) {
            const QString proc = fixtures + row.proc;
            const QString sys = fixtures + row.sys;
            MemInfo::Files files(proc, sys);
            EXPECT_TRUE(files.read() == MemInfo::read(proc, sys));
            // What the object kept from the first call must not alter the second. With the missing
            // proc root both sides are a failed reading, and those have to stay equal too.
            EXPECT_TRUE(files.read() == MemInfo::read(proc, sys));
        });
}

// One reading, a file rewritten in place, a second reading.
TEST(MemInfoFiles, FilesRewrittenInPlaceGiveTheNewFigures)
{
    struct Row {
        const char *name; // the file, under the tree
        QByteArray content;
        std::function<void(const MemInfo::Reading &)> check;
    };
    TestTable::forEach<Row>(
        {{"proc/meminfo", "MemTotal: 2000 kB\nMemFree: 20 kB\nMemAvailable: 1900 kB\n",
          [](const MemInfo::Reading &r) {
              EXPECT_EQ(r.total, 2000 * kB);
              EXPECT_EQ(r.free, 20 * kB);
              EXPECT_EQ(r.compressor, 100u); // no Zswap line any more
          }},
         {"proc/pressure/memory", kStalled, [](const MemInfo::Reading &r) { EXPECT_EQ(r.pressure, 4); }},
         {"sys/block/zram0/mm_stat", mmStat(5000),
          [](const MemInfo::Reading &r) { EXPECT_EQ(r.compressor, 1 * kB + 5000); }}},
        [](const Row &row) {
            Tree tree;
            ASSERT_TRUE(tree.dir.isValid());
            MemInfo::Files files(tree.proc(), tree.sys());
            // This reading has to come before the rewrite: without it Files would meet only the
            // new content, and the row would prove nothing about reading again.
            const MemInfo::Reading first = files.read();
            EXPECT_EQ(first.total, 1000 * kB);
            EXPECT_EQ(first.compressor, 1 * kB + 100);
            EXPECT_EQ(first.pressure, 1);
            writeFile(tree.dir.path() + u'/' + row.name, row.content);
            const MemInfo::Reading second = files.read();
            row.check(second);
            EXPECT_TRUE(second == MemInfo::read(tree.proc(), tree.sys()));
        });
}

// PSI that was missing and zram devices that come or go are looked at again
// every `relistReads` reads: unchanged before, changed at that read.
TEST(MemInfoFiles, MissingFilesAndZramDevicesAreLookedAtAgainEveryRelistReads)
{
    struct Row {
        const char *name;
        std::function<void(const Tree &)> prepare; // before the first reading
        std::function<void(const Tree &)> change;  // after it
        std::function<quint64(const MemInfo::Reading &)> figure;
        quint64 before;
        quint64 after;
    };
    const auto pressure = [](const MemInfo::Reading &r) { return quint64(r.pressure); };
    const auto compressor = [](const MemInfo::Reading &r) { return r.compressor; };
    const auto nothing = [](const Tree &) {};
    // A zram1 of 7000 bytes takes the compressor from 1024 + 100 = 1124 to 8124; without zram0
    // only the 1024 of Zswap remain.
    TestTable::forEach<Row>(
        {{"PSI appears", [](const Tree &t) { QFile::remove(t.proc() + "/pressure/memory"); },
          [](const Tree &t) { writeFile(t.proc() + "/pressure/memory", kStalled); }, pressure, 1, 4},
         {"a zram device appears", nothing,
          [](const Tree &t) { writeFile(t.sys() + "/block/zram1/mm_stat", mmStat(7000)); }, compressor, 1 * kB + 100,
          1 * kB + 100 + 7000},
         {"a zram device leaves", nothing, [](const Tree &t) { QDir(t.sys() + "/block/zram0").removeRecursively(); },
          compressor, 1 * kB + 100, 1 * kB}},
        [](const Row &row) {
            Tree tree;
            ASSERT_TRUE(tree.dir.isValid());
            row.prepare(tree);
            MemInfo::Files files(tree.proc(), tree.sys());
            EXPECT_EQ(row.figure(files.read()), row.before);
            row.change(tree);
            // The reading above was read 1, so this loop makes reads 2 to relistReads, and the
            // change shows at read relistReads + 1. Were relistReads 5, reads 2 to 5 would still
            // give the old figure and the sixth the new one.
            for (int i = 1; i < MemInfo::Files::relistReads; ++i)
                ASSERT_EQ(row.figure(files.read()), row.before) << "read " << i + 1;
            // Kept in a variable because another call to read() would count as a further read, not
            // the one under test.
            const MemInfo::Reading last = files.read();
            EXPECT_EQ(row.figure(last), row.after);
            EXPECT_TRUE(last == MemInfo::read(tree.proc(), tree.sys()));
        });
}
