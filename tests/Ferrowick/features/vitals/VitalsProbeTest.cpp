#include "Ferrowick/features/vitals/VitalsProbe.h"

#include "common/Table.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Core::BatteryInfo;
using Core::ThermalLevel;

#include "common/Files.h"

using namespace TestFiles;

namespace {

const QString kFixtures = QStringLiteral(FERROWICK_FIXTURES);

Core::VitalsSample read(VitalsProbe &probe) { return QCoro::waitFor(probe.sample()); }

// A clock the test sets by hand.
struct ManualClock {
    double now = 1'700'000'000;
    std::function<Core::Date()> clock()
    {
        return [this] { return Core::Date{now}; };
    }
};

} // namespace

TEST(VitalsProbe, FirstReadingOnEachMachine)
{
    QTemporaryDir volume;
    ASSERT_TRUE(volume.isValid());
    struct Row {
        const char *name;
        std::optional<double> gpu;
        std::optional<BatteryInfo> battery;
        std::optional<ThermalLevel> thermal;
    };
    const QString proc = kFixtures + "/proc";
    TestTable::forEach<Row>(
        {// Discharging with 30 Wh left at 10 W; the mouse's own battery is not the machine's.
         {"laptop", 0.42, BatteryInfo(57, false, false, 180, 321, 96, 30.1), ThermalLevel::serious},
         // On mains; one card reports 130 %, which is capped.
         {"charging", 1.0, BatteryInfo(50, true, true, std::nullopt, std::nullopt, 100, std::nullopt),
          ThermalLevel::fair},
         {"desktop", std::nullopt, std::nullopt, ThermalLevel::critical},
         // No thermal zone at all: no sensor, so no state.
         {"empty", std::nullopt, std::nullopt, std::nullopt}},
        [&](const Row &row) {
            const QString sys = kFixtures + "/sys/" + row.name;
            VitalsProbe probe(Platform::SystemRoots{proc, sys}, volume.path());
            const Core::VitalsSample s = read(probe);
            // No rates before a second reading, and no CPU figure.
            EXPECT_EQ(s.cpu, std::nullopt);
            EXPECT_EQ(s.perCore, (QList<double>{0, 0, 0, 0}));
            EXPECT_EQ(s.diskReadPerSec, 0.0);
            EXPECT_EQ(s.diskWritePerSec, 0.0);
            EXPECT_EQ(s.netInPerSec, 0.0);
            EXPECT_EQ(s.netOutPerSec, 0.0);
            // Everything else is real at once.
            EXPECT_EQ(s.gpu, row.gpu);
            EXPECT_EQ(s.battery, row.battery);
            EXPECT_EQ(s.thermal, row.thermal);
            EXPECT_GT(s.diskTotal, 0u);
            EXPECT_LE(s.diskFree, s.diskTotal);
            EXPECT_DOUBLE_EQ(s.uptime, 583.85);
            EXPECT_DOUBLE_EQ(s.loadAverage, 0.98);
        });
}

TEST(VitalsProbe, NothingToReadGivesTheZeroSample)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = kFixtures + "/sys/empty";
    VitalsProbe probe(Platform::SystemRoots{empty, empty}, dir.path() + "/missing");
    EXPECT_EQ(read(probe), Core::VitalsSample{});
    EXPECT_EQ(read(probe), Core::VitalsSample{});
}

TEST(VitalsProbe, SuccessiveReadingsGiveRates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proc = dir.path() + "/proc";
    const QString sys = dir.path() + "/sys";
    copyTree(kFixtures + "/sys/laptop", sys); // disks nvme0n1 and sda; interfaces eth0 and wlp2s0 have devices
    const auto setCpu = [&](const QByteArray &cores) {
        writeFile(proc + "/stat", "cpu  1 1 1 1 1 0 0 0 0 0\n" + cores);
    };
    // reads and writes in 512-byte sectors: fields 6 and 10
    const auto setDisk = [&](quint64 nvmeRead, quint64 nvmeWritten) {
        writeFile(proc + "/diskstats", QByteArray(" 259 0 nvme0n1 1 0 ") + QByteArray::number(nvmeRead) + " 1 1 0 " +
                                           QByteArray::number(nvmeWritten) + " 1 0 1 1 0 0 0 0\n" +
                                           "   8 0 sda 1 0 6000 1 1 0 4000 1 0 1 1 0 0 0 0\n");
    };
    const auto setNet = [&](const QByteArray &lines) {
        writeFile(proc + "/net/dev",
                  "Inter-|   Receive\n face |bytes packets errs drop fifo frame compressed multicast|bytes\n" + lines);
    };
    const auto iface = [](const char *name, quint64 rx, quint64 tx) {
        return QByteArray(name) + ": " + QByteArray::number(rx) + " 0 0 0 0 0 0 0 " + QByteArray::number(tx) +
               " 0 0 0 0 0 0 0\n";
    };

    ManualClock clock;
    VitalsProbe probe(Platform::SystemRoots{proc, sys, clock.clock()}, dir.path());

    // user nice system idle iowait irq softirq steal
    setCpu("cpu0 1000 0 500 9000 0 0 0 0\ncpu1 1000 0 500 9000 0 0 0 0\ncpu2 1000 0 500 9000 0 0 0 0\n");
    setDisk(10000, 20000);
    setNet(iface("lo", 5000, 5000) + iface("eth0", 100000, 50000) + iface("wlp2s0", 70000, 7000) +
           iface("tun0", 1000, 1000));
    Core::VitalsSample s = read(probe);
    EXPECT_EQ(s.perCore, (QList<double>{0, 0, 0}));

    clock.now += 2;
    // cpu0: 100 user + 50 system + 50 nice busy, 200 idle; cpu1 only idle; cpu2 did not move.
    setCpu("cpu0 1100 50 530 9200 0 10 10 0\ncpu1 1000 0 500 9200 0 0 0 0\ncpu2 1000 0 500 9000 0 0 0 0\n");
    setDisk(10000 + 2048, 20000 + 4096); // 1 MiB read, 2 MiB written
    QDir().mkpath(sys + "/class/net/enp5s0/device");
    // lo and tun0 never count; wlp2s0 was reset; enp5s0 is new.
    setNet(iface("lo", 9000000, 9000000) + iface("eth0", 104000, 51000) + iface("wlp2s0", 10, 10) +
           iface("tun0", 900000, 900000) + iface("enp5s0", 5000000, 6000000));
    s = read(probe);
    EXPECT_EQ(s.perCore, (QList<double>{200.0 / 400.0, 0, 0}));
    EXPECT_DOUBLE_EQ(s.cpu.value_or(-1), 200.0 / 600.0); // the summed deltas, not the mean of the cores
    EXPECT_DOUBLE_EQ(s.diskReadPerSec, 1048576.0 / 2);
    EXPECT_DOUBLE_EQ(s.diskWritePerSec, 2097152.0 / 2);
    EXPECT_DOUBLE_EQ(s.netInPerSec, 4000.0 / 2);
    EXPECT_DOUBLE_EQ(s.netOutPerSec, 1000.0 / 2);

    clock.now += 4;
    // A fourth processor appeared: zeros per processor and no overall figure
    // for this one reading.
    setCpu("cpu0 1200 50 530 9200 0 10 10 0\ncpu1 1000 0 500 9200 0 0 0 0\ncpu2 1000 0 500 9000 0 0 0 0\n"
           "cpu3 0 0 0 100 0 0 0 0\n");
    setDisk(500, 20000 + 4096 + 8192); // the read counter went back: 0, not a huge number
    setNet(iface("eth0", 104000, 51000) + iface("wlp2s0", 810, 10) + iface("enp5s0", 5008000, 6000000));
    s = read(probe);
    EXPECT_EQ(s.perCore, (QList<double>{0, 0, 0, 0}));
    EXPECT_EQ(s.cpu, std::nullopt);
    EXPECT_EQ(s.diskReadPerSec, 0.0);
    EXPECT_DOUBLE_EQ(s.diskWritePerSec, 8192.0 * 512 / 4);
    EXPECT_DOUBLE_EQ(s.netInPerSec, (800.0 + 8000.0) / 4); // enp5s0 counts from its second reading
    EXPECT_EQ(s.netOutPerSec, 0.0);

    // No time passed: no rates, whatever the counters did.
    setDisk(600, 30000 + 4096 + 8192);
    setNet(iface("eth0", 204000, 61000) + iface("wlp2s0", 810, 10) + iface("enp5s0", 5008000, 6000000));
    s = read(probe);
    EXPECT_EQ(s.diskReadPerSec, 0.0);
    EXPECT_EQ(s.diskWritePerSec, 0.0);
    EXPECT_EQ(s.netInPerSec, 0.0);

    // A disk reading that counts no disk keeps the previous counters for the
    // next one. (The file is emptied in place: the probe holds it open.)
    writeFile(proc + "/diskstats", "");
    clock.now += 2;
    EXPECT_EQ(read(probe).diskReadPerSec, 0.0);
    setDisk(600 + 4096, 30000 + 4096 + 8192);
    clock.now += 2;
    EXPECT_DOUBLE_EQ(read(probe).diskReadPerSec, 4096.0 * 512 / 4);
}

TEST(VitalsProbe, CpuLoadAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The probe holds the file open: it is rewritten in place, never removed.
    writeFile(dir.path() + "/stat", "");
    VitalsProbe probe(Platform::SystemRoots{dir.path(), dir.path()}, dir.path());
    EXPECT_EQ(QCoro::waitFor(probe.cpuLoad()), std::pair(QList<double>{}, std::optional<double>()));
    writeFile(dir.path() + "/stat", "cpu0 10 0 10 80 0 0 0 0\n");
    EXPECT_EQ(QCoro::waitFor(probe.cpuLoad()), std::pair(QList<double>{0}, std::optional<double>()));
    // A reading without processors leaves the previous one in place.
    writeFile(dir.path() + "/stat", "");
    EXPECT_EQ(QCoro::waitFor(probe.cpuLoad()), std::pair(QList<double>{}, std::optional<double>()));
    writeFile(dir.path() + "/stat", "cpu0 40 0 10 130 0 0 0 0\n");
    EXPECT_EQ(QCoro::waitFor(probe.cpuLoad()), std::pair(QList<double>{0.375}, std::optional(0.375)));
}

TEST(VitalsProbe, BatteryAndVolumeReadingsAreCached)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sys = dir.path() + "/sys";
    const QString volume = dir.path() + "/volume";
    copyTree(kFixtures + "/sys/desktop", sys);
    ManualClock clock;
    const double start = clock.now;
    VitalsProbe probe(Platform::SystemRoots{kFixtures + "/proc", sys, clock.clock()}, volume);

    Core::VitalsSample s = read(probe);
    EXPECT_EQ(s.battery, std::nullopt);
    EXPECT_EQ(s.diskTotal, 0u); // the volume folder does not exist yet

    const QString bat = sys + "/class/power_supply/BAT0";
    writeFile(bat + "/type", "Battery\n");
    writeFile(bat + "/status", "Discharging\n");
    writeFile(bat + "/capacity", "80\n");
    QDir().mkpath(volume);

    clock.now = start + 29.9; // no battery is cached like any reading
    s = read(probe);
    EXPECT_EQ(s.battery, std::nullopt);
    EXPECT_EQ(s.diskTotal, 0u);

    clock.now = start + 30;
    s = read(probe);
    ASSERT_TRUE(s.battery);
    EXPECT_EQ(s.battery->percent, 80);
    EXPECT_EQ(s.diskTotal, 0u);

    writeFile(bat + "/capacity", "79\n");
    clock.now = start + 59;
    EXPECT_EQ(read(probe).battery->percent, 80);

    clock.now = start + 300;
    s = read(probe);
    EXPECT_EQ(s.battery->percent, 79);
    EXPECT_GT(s.diskTotal, 0u);

    // The wall clock was set back: a reading stamped in the future is stale.
    writeFile(bat + "/capacity", "60\n");
    QDir(volume).removeRecursively();
    clock.now = start + 100;
    s = read(probe);
    EXPECT_EQ(s.battery->percent, 60);
    EXPECT_EQ(s.diskTotal, 0u);
}
