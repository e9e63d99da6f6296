/*
 * Checks the readers that keep state between readings against the stateless ones, which look at
 * the tree afresh. Most tests copy a fixture machine into a temporary tree, take a first reading
 * so that the Files object has something to remember, change the tree and read again. What differs
 * is when a change must show: at the next reading for file contents, disks and interfaces, but
 * only after a set number of reads for listings and for files that were missing.
 */
#include "Platform/proc/VitalsFiles.h"

#include "common/Files.h"
#include "common/Table.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Platform::VitalsReaders;
using namespace TestFiles;

namespace {

const QString kFixtures = QStringLiteral(FERROWICK_FIXTURES);

// A writable tree: <root>/proc from the proc fixture, <root>/sys from one of
// the sys fixtures.
struct Tree {
    // Owns the copy on disk, which goes when the Tree does. proc(), sys() and path() all build on
    // its path, so it has to exist before the constructor body copies anything.
    QTemporaryDir dir;
    explicit Tree(const char *sys)
    {
        copyTree(kFixtures + "/proc", proc());
        // The parameter hides the method of the same name, hence this->.
        copyTree(kFixtures + "/sys/" + QLatin1String(sys), this->sys());
    }
    QString proc() const { return dir.path() + "/proc"; }
    QString sys() const { return dir.path() + "/sys"; }
    QString path(const QString &relative) const { return dir.path() + u'/' + relative; }
};

// Each figure of a reader next to its stateless reader's for the same tree.
void expectSameAsStateless(Files &files, const QString &proc, const QString &sys)
{
    // Each figure is asked of `files` exactly once, so one call of this function counts as one
    // read for every figure. That matters where reads are counted up to relistReads.
    EXPECT_EQ(files.cpuTicks(), cpuTicks(proc));
    EXPECT_EQ(files.gpuUtilization(), gpuUtilization(sys));
    EXPECT_EQ(files.diskByteCounters(), diskByteCounters(proc, sys));
    EXPECT_EQ(files.interfaceByteCounters(), interfaceByteCounters(proc, sys));
    EXPECT_EQ(files.thermalState(), thermalState(sys));
    EXPECT_EQ(files.uptime(), uptime(proc));
    EXPECT_EQ(files.loadAverage(), loadAverage(proc));
}

// Puts the two heading lines of the kernel's table above the given lines, which must bring their
// own line ends, as those from iface() do.
QByteArray netDev(const QByteArray &lines)
{
    return "Inter-|   Receive\n face |bytes packets errs drop fifo frame compressed multicast|bytes\n" + lines;
}

QByteArray iface(const char *name, quint64 rx, quint64 tx)
{
    // Received bytes are the first figure after the colon and sent bytes the ninth, so seven zeros
    // stand between them and seven more fill the line to sixteen.
    return QByteArray(name) + ": " + QByteArray::number(rx) + " 0 0 0 0 0 0 0 " + QByteArray::number(tx) +
           " 0 0 0 0 0 0 0\n";
}

QByteArray disk(const char *name, quint64 sectorsRead, quint64 sectorsWritten)
{
    // After the name, sectors read is the third figure and sectors written the seventh. Every line
    // has the same device numbers, 8 0, so only the name tells two disks apart.
    return QByteArray(" 8 0 ") + name + " 1 0 " + QByteArray::number(sectorsRead) + " 1 1 0 " +
           QByteArray::number(sectorsWritten) + " 1 0 1 1 0 0 0 0\n";
}

} // namespace

TEST(VitalsFiles, ReadAgainItGivesWhatTheStatelessReadersGive)
{
    const QString proc = kFixtures + "/proc";
    for (const char *machine : {"laptop", "charging", "desktop", "empty"}) {
        SCOPED_TRACE(machine);
        const QString sys = kFixtures + "/sys/" + QLatin1String(machine);
        Files files(proc, sys);
        expectSameAsStateless(files, proc, sys);
        // The second round on the same object catches a reader that is right only once, for
        // instance one that leaves an open file at its end.
        expectSameAsStateless(files, proc, sys);
    }
    const QString none = kFixtures + "/sys/empty";
    // The empty tree serves as both proc and sys, so this covers an object that finds none of its
    // files.
    Files nothing(none, none);
    expectSameAsStateless(nothing, none, none);
}

// One reading, a file rewritten in place (truncated and written, as the
// kernel's files change under an open descriptor), a second reading.
TEST(VitalsFiles, FilesRewrittenInPlaceGiveTheNewFigures)
{
    struct Row {
        const char *name; // the file, under the tree
        QByteArray content;
        // Holds figures worked out by hand, so an error shared by both kinds of reader would still
        // show.
        std::function<void(Files &)> check;
    };
    TestTable::forEach<Row>(
        {{"proc/stat", "cpu  9 9 9 9 9 0 0 0\ncpu0 1 2 3 4 5 6 7 8\n",
          [](Files &f) {
              // The fields are 1 to 8 in order, so each sum shows its sources: system is 3 + 6 + 7
              // + 8 = 24 and idle 4 + 5 = 9. The nines of the total line must not turn up as a
              // core.
              EXPECT_EQ(f.cpuTicks(), (QList<CoreTicks>{{1, 3 + 6 + 7 + 8, 4 + 5, 2}}));
          }},
         {"proc/diskstats", disk("nvme0n1", 10, 20) + disk("sda", 1, 2) + disk("sda1", 1000, 1000),
          [](Files &f) {
              // Sectors of 512 bytes: 10 + 1 read and 20 + 2 written. Were the partition sda1
              // counted too, its 1000 would stand out.
              EXPECT_EQ(f.diskByteCounters(), (DiskBytes{11 * 512, 22 * 512}));
          }},
         {"proc/net/dev", netDev(iface("eth0", 7, 8) + iface("wlp2s0", 70, 80) + iface("lo", 1000, 1000)),
          [](Files &f) {
              // lo is in the rewritten file but must be missing here.
              InterfaceBytes expected;
              expected.received = {{"eth0", 7}, {"wlp2s0", 70}};
              expected.sent = {{"eth0", 8}, {"wlp2s0", 80}};
              EXPECT_EQ(f.interfaceByteCounters(), expected);
          }},
         {"proc/uptime", "1000.5 1.00\n", [](Files &f) { EXPECT_DOUBLE_EQ(f.uptime(), 1000.5); }},
         {"proc/loadavg", "2.50 1.00 0.50 1/100 42\n", [](Files &f) { EXPECT_DOUBLE_EQ(f.loadAverage(), 2.5); }},
         {"sys/class/drm/card0/device/gpu_busy_percent", "7\n", [](Files &f) { EXPECT_EQ(f.gpuUtilization(), 0.07); }},
         // zone0 now past its critical trip at 105 °C
         {"sys/class/thermal/thermal_zone0/temp", "106000\n", [](Files &f) { EXPECT_EQ(f.thermalState(), 3); }}},
        [](const Row &row) {
            Tree tree("laptop");
            ASSERT_TRUE(tree.dir.isValid());
            Files files(tree.proc(), tree.sys());
            // This first reading has to come before the rewrite; without it the object would meet
            // the new content first and the row would prove nothing about reading again.
            expectSameAsStateless(files, tree.proc(), tree.sys());
            writeFile(tree.path(row.name), row.content);
            row.check(files);
            expectSameAsStateless(files, tree.proc(), tree.sys());
        });
}

// Disks and interfaces count from the first reading after they appear, and
// not after they leave: no waiting for a listing.
TEST(VitalsFiles, DisksAndInterfacesThatComeAndGo)
{
    struct Row {
        const char *name;
        std::function<void(const Tree &)> change;
        // No value means that no disk is counted, which is not the same as a disk with zero bytes.
        std::optional<DiskBytes> disks;
        QStringList interfaces;
    };
    // The laptop tree counts disks nvme0n1 and sda and interfaces eth0 and wlp2s0.
    const auto diskstats = [](const Tree &t, const QByteArray &lines) { writeFile(t.proc() + "/diskstats", lines); };
    TestTable::forEach<Row>({{"a disk appears",
                              [&](const Tree &t) {
                                  QDir().mkpath(t.sys() + "/block/sdb");
                                  // 1 + 2 + 4 = 7 sectors each way. The lines of the old disks
                                  // change as well, so figures kept from the first reading cannot
                                  // pass.
                                  diskstats(t, disk("nvme0n1", 1, 1) + disk("sda", 2, 2) + disk("sdb", 4, 4));
                              },
                              DiskBytes{7 * 512, 7 * 512},
                              {"eth0", "wlp2s0"}},
                             {"a disk leaves",
                              [&](const Tree &t) {
                                  // The disk goes from both the block listing and diskstats,
                                  // leaving one sector of nvme0n1, or 512 bytes, each way.
                                  QDir(t.sys() + "/block/sda").removeRecursively();
                                  diskstats(t, disk("nvme0n1", 1, 1));
                              },
                              DiskBytes{512, 512},
                              {"eth0", "wlp2s0"}},
                             {"the last disk leaves",
                              [&](const Tree &t) {
                                  QDir(t.sys() + "/block").removeRecursively();
                                  // diskstats still has a line, but not one of a disk that counts,
                                  // so the result is no value rather than zeros.
                                  diskstats(t, disk("loop0", 1, 1));
                              },
                              std::nullopt,
                              {"eth0", "wlp2s0"}},
                             {"an interface appears",
                              [](const Tree &t) {
                                  // The `device` entry is what marks an interface as physical. It
                                  // is in place before the next reading sees the name, because the
                                  // verdict is reached at that reading.
                                  QDir().mkpath(t.sys() + "/class/net/enp5s0/device");
                                  writeFile(t.proc() + "/net/dev", netDev(iface("eth0", 1, 1) + iface("wlp2s0", 1, 1) +
                                                                          iface("enp5s0", 1, 1)));
                              },
                              DiskBytes{(2000000ull + 6000) * 512, (1000000ull + 4000) * 512},
                              {"enp5s0", "eth0", "wlp2s0"}},
                             {"an interface leaves",
                              [](const Tree &t) { writeFile(t.proc() + "/net/dev", netDev(iface("wlp2s0", 1, 1))); },
                              DiskBytes{(2000000ull + 6000) * 512, (1000000ull + 4000) * 512},
                              {"wlp2s0"}}},
                            [](const Row &row) {
                                Tree tree("laptop");
                                ASSERT_TRUE(tree.dir.isValid());
                                Files files(tree.proc(), tree.sys());
                                // Both first readings make the object remember the old disks and
                                // interfaces, so the change below is tested against kept state.
                                ASSERT_TRUE(files.diskByteCounters());
                                ASSERT_EQ(files.interfaceByteCounters().received.size(), 2);
                                row.change(tree);
                                EXPECT_EQ(files.diskByteCounters(), row.disks);
                                const InterfaceBytes counted = files.interfaceByteCounters();
                                // Sorted so that the order of the keys does not matter; the rows
                                // list their names in sorted order too.
                                QStringList names = counted.received.keys();
                                names.sort();
                                EXPECT_EQ(names, row.interfaces);
                                EXPECT_EQ(counted.sent.size(), row.interfaces.size());
                            });
}

// Whether an interface is physical is asked once per appearance of its name.
TEST(VitalsFiles, AnInterfaceIsJudgedWhenItsNameAppears)
{
    Tree tree("laptop");
    ASSERT_TRUE(tree.dir.isValid());
    const QString netDevPath = tree.proc() + "/net/dev";
    // usb0 has a line in net/dev while the sys tree has no device for it.
    writeFile(netDevPath, netDev(iface("eth0", 1, 1) + iface("usb0", 5, 5)));
    Files files(tree.proc(), tree.sys());
    EXPECT_FALSE(files.interfaceByteCounters().received.contains("usb0")); // no device entry

    QDir().mkpath(tree.sys() + "/class/net/usb0/device");
    // The name has stayed in net/dev since the first reading, so the verdict reached then still
    // holds although the device now exists.
    EXPECT_FALSE(files.interfaceByteCounters().received.contains("usb0")); // judged already

    writeFile(netDevPath, netDev(iface("eth0", 1, 1)));
    // This reading between the two writes is essential: it is where the object sees that usb0 is
    // gone. Without it the name would seem never to have left and the old verdict would stand.
    EXPECT_EQ(files.interfaceByteCounters().received.size(), 1);
    writeFile(netDevPath, netDev(iface("eth0", 1, 1) + iface("usb0", 5, 5)));
    EXPECT_EQ(files.interfaceByteCounters().received.value("usb0"), 5u); // a new appearance
}

// What is listed (thermal zones and their trip points, drm cards) and files
// that could not be opened are looked at again every `relistReads` reads,
// counted per figure: unchanged before, changed at that read.
TEST(VitalsFiles, ListingsAndMissingFilesAreLookedAtAgainEveryRelistReads)
{
    struct Row {
        const char *name;
        const char *machine;
        std::function<void(const Tree &)> prepare; // before the first reading
        std::function<void(const Tree &)> change;  // after it
        // All figures are compared as doubles, so that one row type serves thermal states, ratios,
        // loads and core counts.
        std::function<double(Files &)> figure;
        double before;
        double after;
    };
    const auto nothing = [](const Tree &) {};
    // -1 stands for no value, which keeps it apart from a real state of 0; the gpu figure below
    // does the same.
    const auto thermal = [](Files &f) { return double(f.thermalState().value_or(-1)); };
    const auto gpu = [](Files &f) { return f.gpuUtilization().value_or(-1); };
    const auto zone = [](const Tree &t, const char *name) { return t.sys() + "/class/thermal/" + name; };
    TestTable::forEach<Row>(
        {{"a zone appears", "laptop", nothing,
          [&](const Tree &t) {
              // Temperatures are in thousandths of a degree: 110 °C is past the critical trip at
              // 105 °C, so the new zone lifts the state from 2 to 3.
              writeFile(zone(t, "thermal_zone2") + "/temp", "110000\n");
              writeFile(zone(t, "thermal_zone2") + "/trip_point_0_type", "critical\n");
              writeFile(zone(t, "thermal_zone2") + "/trip_point_0_temp", "105000\n");
          },
          thermal, 2, 3},
         {"a zone leaves", "laptop", nothing,
          [&](const Tree &t) { QDir(zone(t, "thermal_zone1")).removeRecursively(); }, thermal, 2, 0},
         // zone1 at 92 °C is no longer past its hot trip
         {"a trip point is raised", "laptop", nothing,
          [&](const Tree &t) { writeFile(zone(t, "thermal_zone1") + "/trip_point_0_temp", "95000\n"); }, thermal, 2, 0},
         {"a card starts reporting", "desktop", nothing,
          [](const Tree &t) { writeFile(t.sys() + "/class/drm/card0/device/gpu_busy_percent", "25\n"); }, gpu, -1,
          0.25},
         {"a card appears", "desktop", nothing,
          [](const Tree &t) { writeFile(t.sys() + "/class/drm/card1/device/gpu_busy_percent", "60\n"); }, gpu, -1, 0.6},
         {"loadavg appears", "laptop", [](const Tree &t) { QFile::remove(t.proc() + "/loadavg"); },
          [](const Tree &t) { writeFile(t.proc() + "/loadavg", "0.75 0 0 1/1 1\n"); },
          [](Files &f) { return f.loadAverage(); }, 0, 0.75},
         {"stat appears", "laptop", [](const Tree &t) { QFile::remove(t.proc() + "/stat"); },
          [](const Tree &t) { writeFile(t.proc() + "/stat", "cpu0 1 0 1 1 0 0 0 0\n"); },
          [](Files &f) { return double(f.cpuTicks().size()); }, 0, 1}},
        [](const Row &row) {
            Tree tree(row.machine);
            ASSERT_TRUE(tree.dir.isValid());
            // Runs before the object exists, so a file removed here is already missing at the
            // first reading.
            row.prepare(tree);
            Files files(tree.proc(), tree.sys());
            // This is read 1, the one that takes the listing or finds the file missing.
            EXPECT_EQ(row.figure(files), row.before);
            row.change(tree);
            // Reads 2 to relistReads, all made after the change and all still giving the old
            // figure. Were relistReads 4, reads 2, 3 and 4 would be unchanged and read 5, below
            // the loop, would be the first to differ.
            for (int i = 1; i < Files::relistReads; ++i)
                ASSERT_EQ(row.figure(files), row.before) << "read " << i + 1;
            EXPECT_EQ(row.figure(files), row.after);
            // Only the row's own figure has been read so far, so for the others this is a first
            // reading, while that one must go on matching after its second look.
            expectSameAsStateless(files, tree.proc(), tree.sys());
        });
}
