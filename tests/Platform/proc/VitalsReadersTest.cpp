#include "Platform/proc/VitalsReaders.h"

#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace Platform::VitalsReaders;

namespace {

const QString kProc = QStringLiteral(FERROWICK_FIXTURES "/proc");
QString sys(const char *tree) { return QStringLiteral(FERROWICK_FIXTURES "/sys/") + QLatin1String(tree); }
const QString kEmpty = sys("empty");

} // namespace

TEST(VitalsReaders, CpuTicksFoldTheKernelStatesPerCore)
{
    // system carries irq, softirq and steal; idle carries iowait; the "cpu " total is not a core.
    const QList<CoreTicks> expected = {
        {1000, 425, 20100, 0},
        {1200, 320, 19050, 100},
        {900, 515, 21150, 0},
        {900, 300, 20000, 0},
    };
    EXPECT_EQ(cpuTicks(kProc), expected);
    EXPECT_TRUE(cpuTicks(kEmpty).isEmpty());
}

TEST(VitalsReaders, GpuUtilisationFromTheFirstCardThatReportsIt)
{
    struct Row {
        const char *name;
        std::optional<double> expected;
    };
    TestTable::forEach<Row>({{"laptop", 0.42},  // card0; its connector card0-eDP-1 is no card
                             {"charging", 1.0}, // card0 has no figure, card2 says 130, card10 comes later
                             {"desktop", std::nullopt},
                             {"empty", std::nullopt}},
                            [](const Row &row) { EXPECT_EQ(gpuUtilization(sys(row.name)), row.expected); });
}

TEST(VitalsReaders, DiskBytesOfWholeDisksOnly)
{
    // nvme0n1 and sda; partitions, loop, ram, zram, dm- and md devices are left out.
    EXPECT_EQ(diskByteCounters(kProc, sys("laptop")),
              (DiskBytes{(2000000ull + 6000) * 512, (1000000ull + 4000) * 512}));
    EXPECT_EQ(diskByteCounters(kProc, sys("charging")), std::nullopt); // no block devices listed
    EXPECT_EQ(diskByteCounters(kEmpty, sys("laptop")), std::nullopt);
}

TEST(VitalsReaders, VolumeCapacity)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VolumeCapacity c = rootVolumeCapacity(dir.path());
    EXPECT_GT(c.total, 0u);
    EXPECT_LE(c.free, c.total);
    EXPECT_EQ(rootVolumeCapacity(dir.path() + "/missing"), VolumeCapacity{});
}

TEST(VitalsReaders, InterfaceBytesOfPhysicalInterfacesOnly)
{
    // lo, docker0 and tun0 have no device; wlp2s0's line has no space after its colon.
    InterfaceBytes expected;
    expected.received = {{"eth0", 123456789}, {"wlp2s0", 5000000}};
    expected.sent = {{"eth0", 2345678}, {"wlp2s0", 600000}};
    EXPECT_EQ(interfaceByteCounters(kProc, sys("laptop")), expected);
    EXPECT_EQ(interfaceByteCounters(kProc, kEmpty), InterfaceBytes{});
    EXPECT_EQ(interfaceByteCounters(kEmpty, sys("laptop")), InterfaceBytes{});
    EXPECT_EQ(excludedInterfacePrefixes(), QStringList({"lo", "gif", "stf", "utun", "ipsec", "bridge"}));
}

TEST(VitalsReaders, Battery)
{
    struct Row {
        const char *name;
        std::optional<BatteryReading> expected;
    };
    // laptop: capacity wins over the energy ratio; 30 Wh at 10 W is 180 minutes;
    // health 50/52 Wh; temperature in tenths; the mouse (scope Device) is not it.
    BatteryReading laptop{57, false, false, 180, 321, 96, 30.1};
    // charging: percent from charge_now/charge_full, on mains, no minutes while
    // charging, health capped at 100, no cycle count or temperature.
    BatteryReading charging{50, true, true, std::nullopt, std::nullopt, 100, std::nullopt};
    TestTable::forEach<Row>(
        {{"laptop", laptop}, {"charging", charging}, {"desktop", std::nullopt}, {"empty", std::nullopt}},
        [](const Row &row) { EXPECT_EQ(batteryInfo(sys(row.name)), row.expected); });
}

TEST(VitalsReaders, BatteryFallbacks)
{
    struct Row {
        const char *name;
        QList<std::pair<QString, QByteArray>> files; // under class/power_supply
        std::optional<BatteryReading> expected;
    };
    TestTable::forEach<Row>(
        {{"energy ratio without capacity, no mains supply to ask",
          {{"BAT0/type", "Battery"},
           {"BAT0/status", "Discharging"},
           {"BAT0/energy_now", "20000000"},
           {"BAT0/energy_full", "40000000"}},
          BatteryReading{50, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
         {"charge over a current signed by direction",
          {{"BAT0/type", "Battery"},
           {"BAT0/status", "Discharging"},
           {"BAT0/charge_now", "3000000"},
           {"BAT0/charge_full", "4000000"},
           {"BAT0/current_now", "-1000000"}},
          BatteryReading{75, false, false, 180, std::nullopt, std::nullopt, std::nullopt}},
         {"full and not discharging counts as on mains when nothing says otherwise",
          {{"BAT0/type", "Battery"}, {"BAT0/status", "Full"}, {"BAT0/capacity", "100"}},
          BatteryReading{100, false, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
         {"an empty battery bay is no battery",
          {{"BAT0/type", "Battery"}, {"BAT0/present", "0"}, {"BAT0/capacity", "0"}},
          std::nullopt},
         {"a USB supply online is external power",
          {{"BAT1/type", "Battery"},
           {"BAT1/status", "Charging"},
           {"BAT1/capacity", "40"},
           {"usb/type", "USB"},
           {"usb/online", "1"}},
          BatteryReading{40, true, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
         // Drivers can write anything: products of figures near the 64-bit
         // limits neither overflow nor wrap, and the minutes saturate.
         {"figures near the 64-bit limit",
          {{"BAT0/type", "Battery"},
           {"BAT0/status", "Discharging"},
           {"BAT0/energy_now", "9223372036854775806"},
           {"BAT0/energy_full", "9223372036854775807"},
           {"BAT0/energy_full_design", "9223372036854775807"},
           {"BAT0/power_now", "1"}},
          BatteryReading{99, false, false, std::numeric_limits<qint64>::max(), std::nullopt, 100, std::nullopt}},
         {"the most negative rate",
          {{"BAT0/type", "Battery"},
           {"BAT0/status", "Discharging"},
           {"BAT0/capacity", "20"},
           {"BAT0/charge_now", "9223372036854775807"},
           {"BAT0/current_now", "-9223372036854775808"}},
          BatteryReading{20, false, false, 59, std::nullopt, std::nullopt, std::nullopt}}},
        [](const Row &row) {
            QTemporaryDir root;
            ASSERT_TRUE(root.isValid());
            for (const auto &[path, value] : row.files) {
                const QString full = root.path() + "/class/power_supply/" + path;
                QDir().mkpath(full.section(u'/', 0, -2));
                QFile f(full);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(value + "\n");
            }
            EXPECT_EQ(batteryInfo(root.path()), row.expected);
        });
}

TEST(VitalsReaders, ThermalStateIsTheWorstZone)
{
    struct Row {
        const char *name;
        std::optional<int> expected;
    };
    TestTable::forEach<Row>({{"laptop", 2}, // one zone past its passive trip, one past its hot trip
                             {"charging", 1},
                             {"desktop", 3},
                             {"empty", std::nullopt}}, // no zone: no sensor to tell a state
                            [](const Row &row) { EXPECT_EQ(thermalState(sys(row.name)), row.expected); });
}

TEST(VitalsReaders, UptimeAndLoad)
{
    EXPECT_DOUBLE_EQ(uptime(kProc), 583.85);
    EXPECT_DOUBLE_EQ(loadAverage(kProc), 0.98);
    EXPECT_EQ(uptime(kEmpty), 0.0);
    EXPECT_EQ(loadAverage(kEmpty), 0.0);
}

TEST(VitalsReaders, ThisMachineGivesSaneFigures)
{
    const auto cores = cpuTicks("/proc");
    EXPECT_FALSE(cores.isEmpty());
    EXPECT_GT(uptime("/proc"), 0.0);
    EXPECT_GT(rootVolumeCapacity().total, 0u);
    const std::optional<int> thermal = thermalState("/sys");
    EXPECT_TRUE(!thermal || (*thermal >= 0 && *thermal <= 3));
}
